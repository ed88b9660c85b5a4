// Outside text (agreements, manifest details, log lines) renders its markup but
// makes the installer read no file it names.
#include "common/markupnesting.h"
#include "common/outsidetext.h"
#include "common/toolkitcompat.h"
#include "resources/resources.h"
#include "support/fileopenwatch.h"
#include "support/onlineroad.h"
#include "support/testfiles.h"
#include "support/testmain.h"
#include "support/widgets/childwidget.h"
#include "support/wizardwalk.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>

namespace {

// Feeds markup such as a server could send to the guards for outside text and checks what gets
// opened, shown or refused. A _data slot fills a table, and the slot of the same name then runs
// once per row, fetching the columns by name. initTestCase() first leaves a picture and a style
// sheet in a temporary folder, which namesNoFile() watches while render() paints. Markup that is
// heavy for the toolkit is shown by a second test class in a child process: only the name of the
// markup travels through the environment, and hostileMarkup() rebuilds the text there.
enum Shown { ViewWithOutsideDocument, LabelWithOutsideText, PlainView };

// Lays the text out and paints it, as showing it on a page would.
void render(Shown shown, const QString &text)
{
    QWidget *widget = nullptr;
    if (shown == LabelWithOutsideText) {
        // A label takes just a string here, so the guard has to work on the text itself; a view is
        // guarded by the document it is given.
        widget = new QLabel(outsideLabelText(text));
    } else {
        auto *view = new QTextEdit;
        if (shown == ViewWithOutsideDocument)
            view->setDocument(new OutsideTextDocument(view));
        // setHtml() fills whichever document the view holds at that moment, so the outside
        // document has to be set before it. The plain view keeps the toolkit's own document and
        // its way of loading resources.
        view->setHtml(text);
        widget = view;
    }
    widget->resize(400, 300);
    widget->show();
    // grab() paints straight away, without waiting for the event loop, so whatever layout and
    // painting load has been loaded before render() returns and the caller asks its watch.
    widget->grab();
    // The widget has no parent, so nothing else would delete it.
    delete widget;
}

QString repeated(const QString &piece, int count)
{
    return piece.repeated(count);
}

// Markup that crashed or held the toolkit, and markup just past the limits,
// served as an agreement or as build details.
QString hostileMarkup(const QString &name)
{
    // The sentence has 58 characters, 65 with its paragraph tags: 45000 paragraphs come to
    // 2,925,000 characters, while 2000 bare sentences in a table stay near 116,000.
    const QString sentence = QStringLiteral("The licensee agrees to the terms set out in this section. ");
    // Opens the piece depth times and closes none of it: nested("<ul><li>", 2) gives
    // "<ul><li><ul><li>Served". The word Served is what shown() looks for to tell whether this
    // text reached the agreement page.
    const auto nested = [](const char *open, int depth) -> QString {
        return QString::fromLatin1(open).repeated(depth) + QStringLiteral("Served");
    };
    // The keys have to match the row values in hostileMarkupShown_data() letter for letter. A name
    // without an entry comes back from value() as an empty string, which the child rejects before
    // it starts the wizard.
    const QHash<QString, QString> markups = {
        { QStringLiteral("tables 5000 deep"), nested("<table><tr><td>", 5000) },
        { QStringLiteral("tables 1000 deep"), nested("<table><tr><td>", 1000) },
        { QStringLiteral("tables 4 deep"), nested("<table><tr><td>", 4) },
        { QStringLiteral("cells and row ends"), nested("<td></tr>", 40) },
        { QStringLiteral("lists 20000 deep"), nested("<ul><li>", 20000) },
        { QStringLiteral("ordered lists 20000 deep"), nested("<ol><li>", 20000) },
        { QStringLiteral("block quotes 20000 deep"), nested("<blockquote>", 20000) },
        { QStringLiteral("divisions 20000 deep"), nested("<div>", 20000) },
        { QStringLiteral("spans 50000 deep"), nested("<span>", 50000) },
        { QStringLiteral("definitions 20000 deep"), nested("<dl><dd>", 20000) },
        { QStringLiteral("unknown elements 50000 deep"), nested("<x-y>", 50000) },
        { QStringLiteral("3 MB of paragraphs"),
          QStringLiteral("<p>Served ") + QStringLiteral("<p>%1</p>").arg(sentence).repeated(45000) },
        // Within the limits: shown as served, in bounded time.
        { QStringLiteral("tables 3 deep, long text"),
          QStringLiteral("<table><tr><td>").repeated(3) + QStringLiteral("Served ") + sentence.repeated(2000) },
    };
    return markups.value(name);
}

// How deep the importer really nested tables: frames of tables inside each other.
int tableFrameDepth(const QTextFrame *frame)
{
    // Takes the deepest child rather than the sum, so tables side by side count once. A root frame
    // with a table that holds another table in a cell gives 0 + 1 + 1 = 2; a document without
    // tables gives 0.
    int deepest = 0;
    const QList<QTextFrame *> children = frame->childFrames();
    for (const QTextFrame *child : children)
        deepest = qMax(deepest, tableFrameDepth(child));
    // QTextTable is a kind of QTextFrame, so the cast tells the two apart: a plain frame, such as
    // the root, passes its children's depth on and adds nothing.
    return deepest + (qobject_cast<const QTextTable *>(frame) ? 1 : 0);
}

} // namespace

// QTest runs initTestCase() before the other tests and skips them if it fails, so namesNoFile()
// can rely on the bait files being there.
class TestOutsideText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void namesNoFile_data();
    void namesNoFile();
    void markupStillRenders();
    void markupNesting_data();
    void markupNesting();
    void nestingNeverUnderTablesOfTheImporter();
    void limits_data();
    void limits();
    void hostileMarkupShown_data();
    void hostileMarkupShown();

private:
    // Its path replaces %1 in the rows of namesNoFile_data() and is the folder the watch observes.
    // The folder is removed together with the test object.
    QTemporaryDir bait;
    QString picture; // a real image, so that loading it would succeed
};

void TestOutsideText::initTestCase()
{
    QVERIFY(bait.isValid());
    // A new QImage holds uninitialised pixels, so it is filled before it is saved. save() takes
    // the format from the file's suffix.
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
    // Read with the same index as kinds, so both lists need the same order and length; a kind
    // added without a name would read past the end of this array.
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

    // The watch has to stand before render() starts, or the files opened while painting would go
    // unseen.
    FileOpenWatch watch(bait.path());
    QVERIFY(watch.isValid());
    render(Shown(shown), markup.arg(bait.path()));
    // Works both ways: one opened file fails a guarded row, and no opened file fails the plain
    // view's row.
    QCOMPARE(!watch.opened().isEmpty(), read);
}

// The other side of the guard: text that names no file passes unchanged, a tag that names one
// turns into visible text, and pictures compiled into the program still load.
void TestOutsideText::markupStillRenders()
{
    // Markup without resources is left to the label as it is.
    const QString bold = QStringLiteral("Build <b>4711</b>");
    QCOMPARE(outsideLabelText(bold), bold);
    // A less-than sign alone is no reason to escape anything; the text comes back exactly as
    // given.
    QCOMPARE(outsideLabelText(QStringLiteral("1 < 2")), QStringLiteral("1 < 2"));

    // Text naming a file shows as text.
    const QString named = QStringLiteral("<b>x</b><img src=\"/dev/zero\">");
    QLabel label(outsideLabelText(named));
    label.show();
    QVERIFY(label.grab().width() > 0);
    // The tag is looked for with its quotes escaped too, so the label shows it as characters. Only
    // this part is checked; what becomes of the bold text before it is left open.
    QCOMPARE(outsideLabelText(named).contains(QLatin1String("&lt;img src=&quot;/dev/zero&quot;&gt;")), true);

    // Compiled-in pictures still load.
    initInstallerResources();
    OutsideTextDocument document;
    document.setHtml(QStringLiteral("<b>bold</b><img src=\":/Icons/corvalis_logo\">"));
    const QVariant logo
        = document.resource(QTextDocument::ImageResource, QUrl(QStringLiteral(":/Icons/corvalis_logo")));
    // Comparing with a picture loaded directly from the resources shows that the document
    // delivered the real one, not a null or substitute picture of another size.
    QCOMPARE(qvariant_cast<QPixmap>(logo).size(), QImage(QStringLiteral(":/Icons/corvalis_logo")).size());
    QVERIFY(!document.refusedResource());
    QCOMPARE(outsideLabelText(QStringLiteral("<img src=\":/Icons/corvalis_logo\">")),
             QStringLiteral("<img src=\":/Icons/corvalis_logo\">"));
}

void TestOutsideText::markupNesting_data()
{
    // The depths count elements as the importer nests them, not as the tags are written. A row
    // with followed set to false holds markup the pass gives up on, and its two depths are not
    // compared.
    QTest::addColumn<QString>("markup");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("tableDepth");
    QTest::addColumn<bool>("followed");

    QTest::addRow("plain text") << "Terms and conditions." << 0 << 0 << true;
    QTest::addRow("closed inline elements") << "<b>bold</b> and <i>it</i>" << 1 << 0 << true;
    // A new item ends the open one, so three items in a row still make a list and one item, 2
    // deep. The second list starts again from nothing.
    QTest::addRow("items left open") << "<ul><li>a<li>b<li>c</ul><ul><li>d</ul>" << 2 << 0 << true;
    QTest::addRow("paragraphs left open") << "<p>a<p>b<p>c" << 1 << 0 << true;
    // The second paragraph closes the first together with the bold left open in it: the depth
    // reaches 2 once and is 1 afterwards.
    QTest::addRow("paragraph ends an open one's bold") << "<p><b>a<p>b<p>c" << 2 << 0 << true;
    QTest::addRow("close tags out of order") << "<b><i>x</b></i><b>y</b>" << 2 << 0 << true;
    // Close tags that match nothing must not take the count below zero, or the division after them
    // would come out as 0.
    QTest::addRow("close tag of nothing open") << "</div></div><div>x</div>" << 1 << 0 << true;
    // Each table brings a table, a row and a cell, so two of them inside each other make 6
    // elements and 2 tables.
    QTest::addRow("tables in cells") << "<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>" << 6 << 2
                                     << true;
    QTest::addRow("cells left open") << "<table><tr><td>a<td>b<tr><td>c</table>" << 3 << 1 << true;
    // A cell on its own gets the missing table and row, which count as if written: table, row and
    // cell make 3.
    QTest::addRow("cell without a table") << "<td>a<td>b" << 3 << 1 << true;
    QTest::addRow("row without a table") << "<tr><td>a" << 3 << 1 << true;
    // Each cell without a row gets a table of its own, inside the last.
    // The first gives the importer's table, the rest a table each inside it.
    QTest::addRow("cells and row ends only") << repeated(QStringLiteral("<td></tr>"), 5) << 3 << 1 << false;
    // The closing division takes the elements back, so the depth stays at 4 and doesn't reach 7.
    // The second table still counts as lying inside the first, hence 2 tables.
    QTest::addRow("table left by another close tag") << "<div><table><tr><td>a</div><table><tr><td>b" << 4 << 2 << true;
    QTest::addRow("tables closed in turn")
        << repeated(QStringLiteral("<table><tr><td>a</td></tr></table><table><tr><td>b</table>"), 5) << 3 << 1 << true;
    // The second cell closes the span and the first cell and joins the same row. The deepest point
    // stays table, row, cell and span, which is 4.
    QTest::addRow("cell in a span goes to its row") << "<table><tr><td><span><td>x" << 4 << 1 << true;
    QTest::addRow("definitions left open") << "<dd><dd><dl><dt><dd><dt>" << 4 << 0 << true;
    // Tags inside a quoted attribute are only text, and the > between the quotes doesn't end the
    // tag, so a single division is counted.
    QTest::addRow("quoted > in an attribute") << "<div title=\"a>b<div><div>\">x</div>" << 1 << 0 << true;
    QTest::addRow("single-quoted tags") << "<div title='<div><div>'>x" << 1 << 0 << true;
    QTest::addRow("comment") << "<!-- <table><tr><td> -->x<b>y</b>" << 1 << 0 << true;
    // A comment without an end swallows the rest, so the table in it never counts and only the
    // bold before it does.
    QTest::addRow("comment never closed") << "<b><!-- <table><tr><td>" << 1 << 0 << true;
    QTest::addRow("comment opened by one dash") << "<!-x<b>--><i>x" << 1 << 0 << true;
    // Qt 5's importer passes over "-->" before it looks for the end, and never
    // finds one; Qt 6's ends the comment there.
    if (htmlCommentNeedsTwoDashes)
        QTest::addRow("comment closed at once") << "<!----><table><tr><td>x" << 3 << 1 << true;
    else
        QTest::addRow("comment without room for its end") << "<!----><table><tr><td>x" << 0 << 0 << true;
    QTest::addRow("declaration") << "<!DOCTYPE html><html><body>x</body></html>" << 2 << 0 << true;
    QTest::addRow("empty elements") << "<br><img src=x><hr/><meta charset=utf-8>text" << 0 << 0 << true;
    // A slash before the > closes the element at once, after an attribute too; three of them in a
    // row reach a depth of 1, not 3.
    QTest::addRow("closed in the tag") << "<div/><div class=a /><span/>" << 1 << 0 << true;
    // Every '<' opens a tag for the importer, and <b> there is bold.
    QTest::addRow("less-than in text") << "if a < b and c > d" << 1 << 0 << true;
    QTest::addRow("blank before the name") << "< table>< tr>< td>x" << 3 << 1 << true;
    QTest::addRow("blank after the slash") << "<b></ b>x" << 1 << 0 << true;
    QTest::addRow("upper case") << "<TABLE><TR><TD>x</td></TR></Table><b>" << 3 << 1 << true;
    // The entity stands for the letter a, so the name might be read as table or as something else.
    // The pass reports that it can't follow, rather than giving a depth that may be too low.
    QTest::addRow("name through an entity") << "<t&#97;ble><tr><td>x" << 1 << 0 << false;
    QTest::addRow("quoted name") << "<\"table\"><tr><td>x" << 1 << 0 << false;
    QTest::addRow("escaped quote") << "<div title='a\\'>x" << 1 << 0 << false;
    // Whether a new paragraph ends the open one depends on its being a block, which this style
    // changes. The next row shows that a style alone is no obstacle, only one that touches this.
    QTest::addRow("paragraph a style may make inline") << "<p style=\"display: inline\">a<p>b" << 1 << 0 << false;
    QTest::addRow("paragraphs without a style that moves them") << "<p style=\"color: red\">a<p>b" << 1 << 0 << true;
    QTest::addRow("link") << "<link rel=x><b>x" << 0 << 0 << false;
}

void TestOutsideText::markupNesting()
{
    QFETCH(QString, markup);
    QFETCH(int, depth);
    QFETCH(int, tableDepth);
    QFETCH(bool, followed);

    // The :: is needed: inside this class the bare name finds the slot, which takes no arguments.
    const MarkupNesting nesting = ::markupNesting(markup, 1000, 1000);
    QCOMPARE(nesting.followed, followed);
    if (followed) {
        QCOMPARE(nesting.depth, depth);
        QCOMPARE(nesting.tableDepth, tableDepth);
    }
}

// Played against the importer itself: random tag soup from the pieces that
// move elements around, and never more nested tables in the real document
// than the pass found.
void TestOutsideText::nestingNeverUnderTablesOfTheImporter()
{
    // Holds whole tags as well as loose characters, so that joined pieces form tags no single
    // piece contains: "<", "x" and ">" make "<x>". The table opening stands in the list twice and
    // its full closing once, which favours nesting.
    const QStringList pieces = {
        QStringLiteral("<table>"),
        QStringLiteral("</table>"),
        QStringLiteral("<tr>"),
        QStringLiteral("</tr>"),
        QStringLiteral("<td>"),
        QStringLiteral("</td>"),
        QStringLiteral("<th>"),
        QStringLiteral("<td/>"),
        QStringLiteral("<tbody>"),
        QStringLiteral("</tbody>"),
        QStringLiteral("<caption>"),
        QStringLiteral("<p>"),
        QStringLiteral("</p>"),
        QStringLiteral("<li>"),
        QStringLiteral("<ul>"),
        QStringLiteral("</ul>"),
        QStringLiteral("<dl>"),
        QStringLiteral("<dd>"),
        QStringLiteral("<dt>"),
        QStringLiteral("<div>"),
        QStringLiteral("</div>"),
        QStringLiteral("<span>"),
        QStringLiteral("</span>"),
        QStringLiteral("<b>"),
        QStringLiteral("<br>"),
        QStringLiteral("x"),
        QStringLiteral(" "),
        QStringLiteral("<!--"),
        QStringLiteral("-->"),
        QStringLiteral("<body>"),
        QStringLiteral("<head>"),
        QStringLiteral("</head>"),
        QStringLiteral("<qt>"),
        QStringLiteral("</td >"),
        QStringLiteral("< td>"),
        QStringLiteral("<td a=\"b>\">"),
        QStringLiteral("<"),
        QStringLiteral(">"),
        QStringLiteral("/"),
        QStringLiteral("'"),
        QStringLiteral("<x>"),
        QStringLiteral("</x>"),
        QStringLiteral("<thead>"),
        QStringLiteral("</tr"),
        QStringLiteral("<table><tr><td>"),
        QStringLiteral("<table><tr><td>"),
        QStringLiteral("</td></tr></table>"),
    };
    // The fixed seed gives the same soup on every run, so a failure can be repeated.
    QRandomGenerator random(20261216);
    int nestedTables = 0;
    // Zero when the variable is unset or no number, and the loop then takes 10000 rounds. A value
    // of 100 or less can't pass the last check, which wants more than 100 documents with nested
    // tables.
    const int rounds = qEnvironmentVariableIntValue("NESTING_ROUNDS");
    for (int round = 0; round < (rounds > 0 ? rounds : 10000); ++round) {
        QString markup;
        // The upper bound is excluded, so a soup has 1 to 79 pieces.
        const int length = int(random.bounded(1, 80));
        for (int i = 0; i < length; ++i)
            markup += pieces.at(int(random.bounded(pieces.size())));
        const MarkupNesting nesting = ::markupNesting(markup, 1000, 1000);
        // The pass promises nothing about markup it couldn't follow, so there is no depth to hold
        // against the importer.
        if (!nesting.followed)
            continue;
        QTextDocument document;
        document.setHtml(markup);
        const int real = tableFrameDepth(document.rootFrame());
        // Only finding too few tables is an error: the limit would then let through markup that
        // nests deeper than allowed. Finding more than the importer makes is accepted.
        QVERIFY2(real <= nesting.tableDepth, qPrintable(QStringLiteral("%1 tables in %2").arg(real).arg(markup)));
        nestedTables += real >= 2;
    }
    // The soup did nest tables where the pass followed it, or it proved nothing.
    QVERIFY2(nestedTables > 100, qPrintable(QString::number(nestedTables)));
}

void TestOutsideText::limits_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<bool>("fits");

    const QString sentence = QStringLiteral("The licensee agrees to the terms set out in this section. ");
    const auto nested = [](const char *open, const char *close, int depth) -> QString {
        return QString::fromLatin1(open).repeated(depth) + QStringLiteral("x")
            + QString::fromLatin1(close).repeated(depth);
    };
    // 2000 paragraphs of 65 characters are 130,000, which the length limit has to leave room for.
    QTest::addRow("a long agreement") << QStringLiteral("<p>%1</p>").arg(sentence).repeated(2000) << true;
    // Built from the constant itself, so the row still holds when the limit changes. Plain letters
    // open no element, so length alone decides.
    QTest::addRow("one character too long") << QString(outsideMarkupMaximumLength + 1, QLatin1Char('a')) << false;
    QTest::addRow("three tables deep") << nested("<table><tr><td>", "</td></tr></table>", 3) << true;
    QTest::addRow("four tables deep") << nested("<table><tr><td>", "</td></tr></table>", 4) << false;
    QTest::addRow("64 elements deep") << nested("<div>", "</div>", 64) << true;
    QTest::addRow("65 elements deep") << nested("<div>", "</div>", 65) << false;
    // A level adds two elements, a list and its item: 32 levels would be exactly 64 and fit, 33
    // make 66 and don't.
    QTest::addRow("65 items deep") << nested("<ul><li>", "</li></ul>", 33) << false;
}

void TestOutsideText::limits()
{
    QFETCH(QString, markup);
    QFETCH(bool, fits);
    QCOMPARE(outsideMarkupFits(markup), fits);
}

void TestOutsideText::hostileMarkupShown_data()
{
    QTest::addColumn<QString>("markup"); // named for hostileMarkup()
    QTest::addColumn<QString>("place"); // "agreement" or "details"
    QTest::addColumn<bool>("rendered"); // or kept out: the built-in agreement, details as plain text

    const QStringList hostile = { QStringLiteral("tables 5000 deep"),
                                  QStringLiteral("tables 1000 deep"),
                                  QStringLiteral("tables 4 deep"),
                                  QStringLiteral("cells and row ends"),
                                  QStringLiteral("lists 20000 deep"),
                                  QStringLiteral("ordered lists 20000 deep"),
                                  QStringLiteral("block quotes 20000 deep"),
                                  QStringLiteral("divisions 20000 deep"),
                                  QStringLiteral("spans 50000 deep"),
                                  QStringLiteral("definitions 20000 deep"),
                                  QStringLiteral("unknown elements 50000 deep"),
                                  QStringLiteral("3 MB of paragraphs") };
    // Both places get the same markup because they treat it differently: the agreement gives way
    // to the built-in one, while the details are shown as plain text.
    for (const QString &place : { QStringLiteral("agreement"), QStringLiteral("details") }) {
        for (const QString &name : hostile)
            QTest::addRow("%s as %s", qPrintable(name), qPrintable(place)) << name << place << false;
        QTest::addRow("tables 3 deep, long text as %s", qPrintable(place))
            << QStringLiteral("tables 3 deep, long text") << place << true;
    }
}

// Through the real wizard, in a process of its own: markup that crashed the
// toolkit would take the suite down with it.
void TestOutsideText::hostileMarkupShown()
{
    QFETCH(QString, markup);
    QFETCH(QString, place);
    QFETCH(bool, rendered);

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOSTILE_MARKUP"), markup);
    environment.insert(QStringLiteral("HOSTILE_MARKUP_PLACE"), place);
    environment.insert(QStringLiteral("HOSTILE_MARKUP_RENDERED"), rendered ? QStringLiteral("1") : QStringLiteral("0"));
    // Markup that held the toolkit for minutes ends the child at its bound;
    // how long a page takes to lay out is measured in bench/markup.
    const QString failure = testChildFailure(QStringLiteral("shown"), environment);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// hostileMarkupShown's child: one markup shown in the real wizard.
class HostileMarkupChild : public QObject
{
    Q_OBJECT

private slots:
    void shown();
};

void HostileMarkupChild::shown()
{
    const QString name = qEnvironmentVariable("HOSTILE_MARKUP");
    const QString markup = hostileMarkup(name);
    const bool rendered = qEnvironmentVariable("HOSTILE_MARKUP_RENDERED") == QLatin1String("1");
    // An empty text would leave the wizard nothing to refuse, so a missing variable or an unknown
    // name stops the test here.
    QVERIFY(!markup.isEmpty());

    OnlineRoad road;
    QVERIFY(road.listening);
    road.repository.publish({ { QStringLiteral("binary"), { QStringLiteral("a.tbz2"), QByteArray("archive") } },
                              { QStringLiteral("install"), { QStringLiteral("install.sh"), QByteArray("i") } } });
    if (qEnvironmentVariable("HOSTILE_MARKUP_PLACE") == QLatin1String("agreement")) {
        // Set before the walk begins, so that the wizard meets this agreement when it gets to the
        // page.
        road.repository.setEula(TestResponse::ok(markup.toUtf8()));
        QVERIFY(WizardWalk::chooseOnlineInstallation(road.wizard));
        QVERIFY(WizardWalk::leaveProxyPage(road.wizard));
        // Painting lays the agreement out, which is where markup too deep for the toolkit would
        // bring the child down.
        road.wizard.grab();
        const QString shown = child<QTextEdit>(road.wizard, "eulaView")->toPlainText();
        // The two checks belong together: a row passes when exactly one of the agreements is on
        // the page, so an empty view fails both kinds of row.
        QCOMPARE(shown.contains(QLatin1String("Built-in EULA")), !rendered);
        QCOMPARE(shown.contains(QLatin1String("Served")), rendered);
    } else {
        road.repository.setManifest(
            QJsonArray { testRecord(QStringLiteral("a"),
                                    { { QStringLiteral("details"), markup },
                                      { QStringLiteral("binary"), QStringLiteral("a.tbz2") },
                                      { QStringLiteral("install"), QStringLiteral("install.sh") } }) });
        QVERIFY(WizardWalk::chooseOnlineInstallation(road.wizard));
        QVERIFY(WizardWalk::leaveProxyPage(road.wizard));
        // The package descriptions come after the agreement, so it has to be accepted before the
        // label can be read.
        QVERIFY(WizardWalk::agreeToEula(road.wizard));
        road.wizard.grab();
        const QString shown = child<QLabel>(road.wizard, "packageDescriptionLabel")->text();
        // Too much of it to be markup, it is text: tags and all, cut short.
        const bool plain
            = shown.startsWith(QLatin1String("<p style=\"white-space: pre-wrap\">")) || !Qt::mightBeRichText(shown);
        QCOMPARE(plain, !rendered);
        // The factor leaves room for escaping, where one < becomes the four characters &lt;, and
        // the 100 for the paragraph put around the text. Without a cut, the 3 MB row would show up
        // here.
        QVERIFY(shown.size() <= 4 * outsideMarkupMaximumLength + 100);
    }
    // Holds for both places: refusing the markup must not make the wizard ask to quit.
    QCOMPARE(road.quitRequested.count(), 0);
}

INSTALLER_TEST_MAIN_WITH_CHILD(TestOutsideText, HostileMarkupChild)
#include "tst_outsidetext.moc"
