#include "common/outsidetext.h"
#include "install/log/installationlog.h"
#include "install/log/logmarkup.h"
#include "install/log/logview.h"
#include "support/logpages.h"
#include "support/testmain.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTextEdit>
#include <QVariant>

// The markup reader that cuts the log's page into pieces: markup cut by the
// ticks and the pieces shows as on the whole page.
class TestLogMarkup : public QObject
{
    Q_OBJECT

private slots:
    void markupAcrossTicksAndPieces_data();
    void markupAcrossTicksAndPieces();
    void randomMarkupAcrossTicksAndPieces();
    void beyondTheReader_data();
    void beyondTheReader();
};

// Markup that the ticks or the view's pieces cut in two.
void TestLogMarkup::markupAcrossTicksAndPieces_data()
{
    QTest::addColumn<QString>("log");
    QTest::addRow("inline element") << QStringLiteral("a <b>bold\nstill bold</b> plain\nnext\n");
    QTest::addRow("nested inline elements") << QStringLiteral("<i>it <b>both\n</i>bold? </b>no\n<u><s>x</u>y</s>\n");
    QTest::addRow("comment") << QStringLiteral("shown <!-- hidden\nstill -- hidden --> shown\n<!---->x<!-->y-->z\n");
    // The toolkit's reader takes "<!-" and the next two characters for a comment's start.
    QTest::addRow("comment starts") << QStringLiteral("a<!-xy-->b <!-->c-->d <!-\n-->e <!a>f\n< !-- g -->h\n");
    QTest::addRow("declaration") << QStringLiteral("<!DOCTYPE html>\ntext <!x\ny> after\n");
    QTest::addRow("entities") << QStringLiteral(
        "fish &amp; chips &lt;tag&gt; &#169; &#x263a; &bogus; &\namp; &amp\n;&nbsp;&nbsp;x\n");
    QTest::addRow("table row") << QStringLiteral("<table><tr><td>one</td>\n<td>two</td></tr></table>\nafter\n");
    QTest::addRow("lone cell") << QStringLiteral("<td>cell</td>\nafter\n");
    QTest::addRow("line without a line feed") << QStringLiteral("first\nunfinished line");
    QTest::addRow("tag across a line feed") << QStringLiteral("x <font\ncolor=red>red</font> <b\n>b</b>\n");
    QTest::addRow("paragraph") << QStringLiteral("<p>para</p>\nnext\n\n<p>two\n");
    QTest::addRow("heading and rule") << QStringLiteral("<h1>Title</h1>\ntext<hr>\nmore\n");
    QTest::addRow("list") << QStringLiteral("<ul><li>one\n<li>two</ul>\nafter\n");
    QTest::addRow("preformatted") << QStringLiteral("<pre>a   b\n  c</pre>\nd\n");
    QTest::addRow("style sheet") << QStringLiteral("<style>b { color: red }</style>\n<b>red\nbold</b>\n");
    QTest::addRow("stray less-than") << QStringLiteral("if a < b then\nc > d\n");
    QTest::addRow("unknown elements") << QStringLiteral("std::vector<int> v;\nmore <x y=1>z</x>\n");
    QTest::addRow("empty elements") << QStringLiteral("a<br>b<br/>c<img>d<b/>e\nf\n");
    QTest::addRow("quoted attributes") << QStringLiteral(
        "<font color=\"red\" title=\"a>b\">red</font> <a title='x>'>q</a>\n");
    QTest::addRow("blanks around tags") << QStringLiteral("  <b> x </b>  \n  y  \n \t\n<i>  </i> z\n");
    QTest::addRow("link") << QStringLiteral("<a href=\"x\">link\ntext</a>\n");
    QTest::addRow("carriage returns") << QStringLiteral("10%\r20%\r30%\r\ndone\r\n");
    QTest::addRow("block inside inline") << QStringLiteral("<b>x<p>y</b>z\nw\n");
}

// However the ticks and the view's pieces cut the log, the view shows what the
// whole page shows.
void TestLogMarkup::markupAcrossTicksAndPieces()
{
    QFETCH(QString, log);
    const QString whole = wholePageText(log);
    QTextEdit edit;
    edit.show();
    for (const int piece : { 3, 1 << 20 }) {
        for (int cut = 0; cut <= log.size(); ++cut) {
            edit.clear();
            QString kept;
            LogView view(&edit, kept);
            view.setPieceLengths(piece, 2 * piece, 1 << 20);
            view.append(log.left(cut));
            view.append(log.mid(cut));
            QVERIFY(catchUp(view));
            const QString text = shownText(*edit.document());
            QVERIFY2(text == whole,
                     qPrintable(QStringLiteral("ticks cut at %1, pieces of %2:\n%3\nwhole:\n%4")
                                    .arg(cut)
                                    .arg(piece)
                                    .arg(text, whole)));
        }
    }
}

// Logs of random markup, cut at random places, against the whole page. Left
// out are lists, paragraphs, preformatted text and rules mixed at random: where
// they start or end a block in odd places (a paragraph inside preformatted
// text, a rule first in a table cell), the toolkit keeps or drops a blank or an
// empty line depending on what came before.
void TestLogMarkup::randomMarkupAcrossTicksAndPieces()
{
    const QStringList tokens {
        QStringLiteral("<b>"),
        QStringLiteral("</b>"),
        QStringLiteral("<i>"),
        QStringLiteral("</i>"),
        QStringLiteral("<font color=red>"),
        QStringLiteral("</font>"),
        QStringLiteral("<a href=y>"),
        QStringLiteral("</a>"),
        QStringLiteral("<x>"),
        QStringLiteral("<!--"),
        QStringLiteral("-->"),
        QStringLiteral("-"),
        QStringLiteral("&amp;"),
        QStringLiteral("&"),
        QStringLiteral("\n"),
        QStringLiteral("\n"),
        QStringLiteral("\n"),
        QStringLiteral(" "),
        QStringLiteral("  "),
        QStringLiteral("\r"),
        QStringLiteral("word"),
        QStringLiteral("x"),
        QStringLiteral(">"),
        QStringLiteral("\""),
        QStringLiteral("<br>"),
        QStringLiteral("<table><tr><td>"),
        QStringLiteral("</td></tr></table>"),
    };
    QRandomGenerator random(4711);
    QTextEdit edit;
    edit.show();
    for (int round = 0; round < 1500; ++round) {
        QString log;
        const int count = 1 + int(random.bounded(24));
        for (int i = 0; i < count; ++i)
            log += tokens.at(int(random.bounded(tokens.size())));
        // An empty list item at the very end shows its bullet until text comes.
        log += QLatin1String("end");
        // Beyond the limits the view shows the text as it is (deepMarkup).
        if (!outsideMarkupFits(logPageText(log)))
            continue;
        const int cut = int(random.bounded(log.size() + 1));
        edit.clear();
        QString kept;
        LogView view(&edit, kept);
        const int piece = 1 + int(random.bounded(6));
        view.setPieceLengths(piece, 2 * piece, 1 << 20);
        view.append(log.left(cut));
        view.append(log.mid(cut));
        QVERIFY(catchUp(view));
        const QString text = shownText(*edit.document());
        const QString whole = wholePageText(log);
        QVERIFY2(text == whole,
                 qPrintable(QStringLiteral("log %1 cut at %2, pieces of %3: shown, whole:\n%4")
                                .arg(QString::fromLatin1(
                                    QJsonDocument::fromVariant(QVariantList { log }).toJson(QJsonDocument::Compact)))
                                .arg(cut)
                                .arg(piece)
                                .arg(QString::fromUtf8(QJsonDocument::fromVariant(QVariantList { text, whole })
                                                           .toJson(QJsonDocument::Compact)))));
    }
}

void TestLogMarkup::beyondTheReader_data()
{
    QTest::addColumn<int>("depth"); // elements opened on the first line, all closed at its end
    QTest::addColumn<bool>("asText"); // the next line shows as text, tags and all

    QTest::addRow("deeper than the view renders") << outsideMarkupMaximumDepth + 10 << false;
    QTest::addRow("more than the reader keeps open") << LogMarkup::mostOpenElements + 10 << true;
}

// Markup nested too deep shows as the text it is; once it is closed, the next
// line shows as markup again, unless the reader had to stop following the
// page: from there on the log shows as text.
void TestLogMarkup::beyondTheReader()
{
    QFETCH(int, depth);
    QFETCH(bool, asText);
    QTextEdit edit;
    edit.show();
    QString kept;
    LogView view(&edit, kept);
    view.setPieceLengths(64, 128, 1024);
    const QString first = QStringLiteral("<i>") + QStringLiteral("<b>").repeated(depth) + QStringLiteral("</i>\n");
    view.append(first);
    view.append(QStringLiteral("<u>next</u>\n"));
    QVERIFY(catchUp(view));
    const QString shown = edit.toPlainText();
    QVERIFY(shown.startsWith(QLatin1String("<i><b><b>")));
    QCOMPARE(shown.contains(QLatin1String("<u>next</u>")), asText);
    QVERIFY(shown.contains(QLatin1String("next")));
}

INSTALLER_TEST_MAIN(TestLogMarkup)
#include "tst_logmarkup.moc"
