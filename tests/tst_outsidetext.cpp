// Outside text (agreements, manifest details, log lines) renders its markup but
// makes the installer read no file it names.
#include "resources/resources.h"
#include "support/fileopenwatch.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "wizard/outsidetext.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextEdit>

namespace {

enum Shown { ViewWithOutsideDocument, LabelWithOutsideText, PlainView };

// Lays the text out and paints it, as showing it on a page would.
void render(Shown shown, const QString &text)
{
    QWidget *widget = nullptr;
    if (shown == LabelWithOutsideText) {
        widget = new QLabel(outsideLabelText(text));
    } else {
        auto *view = new QTextEdit;
        if (shown == ViewWithOutsideDocument)
            view->setDocument(new OutsideTextDocument(view));
        view->setHtml(text);
        widget = view;
    }
    widget->resize(400, 300);
    widget->show();
    widget->grab();
    delete widget;
}

} // namespace

class TestOutsideText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void namesNoFile_data();
    void namesNoFile();
    void markupStillRenders();

private:
    QTemporaryDir bait;
    QString picture; // a real image, so that loading it would succeed
};

void TestOutsideText::initTestCase()
{
    QVERIFY(bait.isValid());
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    picture = bait.filePath(QStringLiteral("picture.png"));
    QVERIFY(image.save(picture));
    QVERIFY(writeFile(bait.filePath(QStringLiteral("style.css")), "p { color: red; }"));
}

void TestOutsideText::namesNoFile_data()
{
    QTest::addColumn<QString>("markup"); // %1: the bait folder
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("read");

    const QStringList kinds = {
        QStringLiteral("<p>before <img src=\"%1/picture.png\"> after</p>"),
        QStringLiteral("<p><img src=\"file://%1/picture.png\" width=\"500\"></p>"),
        QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" "
                       "href=\"%1/style.css\"></head><body>text</body></html>"),
        QStringLiteral("<table background=\"%1/picture.png\"><tr><td>cell</td></tr></table>"),
        QStringLiteral("<p style=\"background-image: url(%1/picture.png)\">text</p>"),
    };
    const char *const kindNames[] = { "img", "img by file URL", "style sheet", "table background", "css background" };
    for (int i = 0; i < kinds.size(); ++i) {
        QTest::addRow("%s in a view", kindNames[i]) << kinds.at(i) << int(ViewWithOutsideDocument) << false;
        QTest::addRow("%s in a label", kindNames[i]) << kinds.at(i) << int(LabelWithOutsideText) << false;
    }
    // Shows that the watch sees what an unguarded view reads.
    QTest::addRow("img in a plain view") << kinds.first() << int(PlainView) << true;
}

void TestOutsideText::namesNoFile()
{
    QFETCH(QString, markup);
    QFETCH(int, shown);
    QFETCH(bool, read);

    FileOpenWatch watch(bait.path());
    QVERIFY(watch.isValid());
    render(Shown(shown), markup.arg(bait.path()));
    QCOMPARE(!watch.opened().isEmpty(), read);
}

void TestOutsideText::markupStillRenders()
{
    // Markup without resources is left to the label as it is.
    const QString bold = QStringLiteral("Build <b>4711</b>");
    QCOMPARE(outsideLabelText(bold), bold);
    QCOMPARE(outsideLabelText(QStringLiteral("1 < 2")), QStringLiteral("1 < 2"));

    // Text naming a file shows as text.
    const QString named = QStringLiteral("<b>x</b><img src=\"/dev/zero\">");
    QLabel label(outsideLabelText(named));
    label.show();
    QVERIFY(label.grab().width() > 0);
    QCOMPARE(outsideLabelText(named).contains(QLatin1String("&lt;img src=&quot;/dev/zero&quot;&gt;")), true);

    // Compiled-in pictures still load.
    initInstallerResources();
    OutsideTextDocument document;
    document.setHtml(QStringLiteral("<b>bold</b><img src=\":/Icons/corvalis_logo\">"));
    const QVariant logo
        = document.resource(QTextDocument::ImageResource, QUrl(QStringLiteral(":/Icons/corvalis_logo")));
    QCOMPARE(qvariant_cast<QPixmap>(logo).size(), QImage(QStringLiteral(":/Icons/corvalis_logo")).size());
    QVERIFY(!document.refusedResource());
    QCOMPARE(outsideLabelText(QStringLiteral("<img src=\":/Icons/corvalis_logo\">")),
             QStringLiteral("<img src=\":/Icons/corvalis_logo\">"));
}

INSTALLER_TEST_MAIN(TestOutsideText)
#include "tst_outsidetext.moc"
