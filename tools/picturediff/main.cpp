// Compares two folders of pictures of the same pages, pixel by pixel: the
// pictures of docs/pictures/ taken with Qt 5 and with Qt 6 (scripts/screenshots.sh;
// docs/toolkits.md).
// For each name in both folders it prints how many pixels differ and the box
// that holds them; with a third folder it also writes each difference there,
// the differing pixels red on a faded copy of the first picture.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QRect>

#include <cstdio>

namespace {

struct Difference
{
    qint64 pixels = 0;
    QRect box;
    QImage marked;
};

Difference compare(const QImage &first, const QImage &second)
{
    Difference difference;
    difference.marked = first.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QRgb a = first.pixel(x, y);
            if (a != second.pixel(x, y)) {
                ++difference.pixels;
                difference.box |= QRect(x, y, 1, 1);
                difference.marked.setPixel(x, y, qRgb(255, 0, 0));
            } else {
                const int grey = 192 + qGray(a) / 4;
                difference.marked.setPixel(x, y, qRgb(grey, grey, grey));
            }
        }
    }
    return difference;
}

QString describe(const QRect &box)
{
    return QStringLiteral("(%1,%2)-(%3,%4)").arg(box.left()).arg(box.top()).arg(box.right()).arg(box.bottom());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3 || arguments.size() > 4) {
        std::fprintf(stderr, "usage: picturediff <folder> <other folder> [<folder for the differences>]\n");
        return 2;
    }
    const QDir first(arguments.at(1));
    const QDir second(arguments.at(2));
    const QString marks = arguments.value(3);
    if (!marks.isEmpty() && !QDir().mkpath(marks)) {
        std::fprintf(stderr, "picturediff: cannot make %s\n", qUtf8Printable(marks));
        return 1;
    }
    int compared = 0, differing = 0;
    const QStringList names = first.entryList({ QStringLiteral("*.png") }, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (!second.exists(name))
            continue;
        const QImage a(first.filePath(name));
        const QImage b(second.filePath(name));
        ++compared;
        if (a.size() != b.size()) {
            ++differing;
            std::printf("%-34s sizes differ: %dx%d and %dx%d\n", qUtf8Printable(name), a.width(), a.height(), b.width(),
                        b.height());
            continue;
        }
        const Difference difference = compare(a, b);
        if (difference.pixels == 0) {
            std::printf("%-34s the same\n", qUtf8Printable(name));
            continue;
        }
        ++differing;
        std::printf("%-34s %lld pixels differ (%.2f%%), within %s\n", qUtf8Printable(name),
                    static_cast<long long>(difference.pixels), 100.0 * difference.pixels / (a.width() * a.height()),
                    qUtf8Printable(describe(difference.box)));
        if (!marks.isEmpty())
            difference.marked.save(QDir(marks).filePath(name));
    }
    std::printf("%d pictures compared, %d differ\n", compared, differing);
    return compared > 0 ? 0 : 1;
}
