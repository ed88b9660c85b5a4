#pragma once

#include <QString>
#include <QVector>

// Follows the log page as the toolkit's HTML reader reads it, one character of
// the log at a time (a line feed as the "<br>" it becomes), so that the log
// view can cut the page into pieces that render one after another as the whole
// page renders. A piece can start wherever the reader is in plain text and
// every element still open only formats characters (bold, a font, a link, an
// unknown tag): the next piece then begins by opening them again
// (reopening()). Inside a tag, an entity, a comment, a table, a list, a
// paragraph or any other block, the page cannot be cut exactly.
//
// Where it is unsure, it keeps more open than the toolkit does: a tag closes
// only the element its closing tag names (and those inside it), never one the
// toolkit closes by itself. That costs only cuts, never a wrong rendering.
class LogMarkup
{
public:
    // One character of the log.
    void add(QChar c)
    {
        // Most of a log is plain text: it only counts.
        if (mode == Mode::Text && entityLeft == 0 && styleSource.isEmpty() && c != QLatin1Char('<')
            && c != QLatin1Char('&') && c != QLatin1Char('\n')) {
            lineBreak = false;
            previous = c;
            plainBefore = !c.isSpace() || c == QChar::ParagraphSeparator;
            if (plainBefore) {
                freshBlock = false;
                ++shown;
            }
            return;
        }
        addMarkup(c);
    }
    void add(const QString &text, int from, int to);

    // The last character was a line feed that breaks the line, and the page
    // can be cut after it, provided that what follows starts no block: the
    // "<br>" is then the block break the cut puts there. A line break at the
    // start of a block (just after a paragraph, a table, a rule) is a line of
    // its own and cannot be cut.
    bool atLineBreak() const { return lineBreak && (overflowed || (!breakStartsBlock && canReopen())); }
    // Counts of what the reader met so far: shown text (characters, entities,
    // line breaks), and tags that start or end a block.
    int shownCount() const { return shown; }
    int blockCount() const { return blocks; }

    // The page can be cut between the last character and `next`, within a
    // line.
    bool canCutBefore(QChar next) const;

    // What the piece after a cut begins with: the style sheets met so far, the
    // elements still open, and the comment, if one is open (a cut that cannot
    // be exact).
    QString reopening() const;
    // The same where the page is cut although it cannot be cut exactly: the
    // elements that cannot be opened again are left out.
    QString bestReopening() const;

    // More elements were open at once than the reader keeps: the page from
    // here on is beyond the markup the view renders (see LogView), and the
    // reader follows it no more.
    bool hasOverflowed() const { return overflowed; }
    static constexpr int mostOpenElements = 1024;

private:
    enum class Mode {
        Text,
        TagStart, // after "<", blanks eaten
        Word, // a tag's name, attribute name or value
        WordSlash, // an unquoted word followed by "/": ends it only before ">"
        AfterName,
        AttributeSpace,
        AfterKey,
        AfterEquals,
        TagEnd, // everything up to ">"
        Bang, // "<!"
        CommentStart, // "<!-": what opens the comment after it depends on the toolkit (toolkitcompat.h)
        Comment,
        Declaration
    };
    enum class WordRole { Name, CloseName, Key, Value };
    struct Element
    {
        QString name;
        QString source; // the opening tag as the log has it
        bool reopenable = false;
    };

    void addMarkup(QChar c);
    void addPageCharacter(QChar c);
    bool step(QChar c); // false: c is to be read again in the new mode
    void beginWord(WordRole wordRole);
    void endWord();
    void tagEnded();
    void close(const QString &elementName);
    bool canReopen() const;
    QString openElements(bool all) const;

    Mode mode = Mode::Text;
    WordRole role = WordRole::Name;
    QChar quote; // of the word being read, or null
    bool wordStarted = false;
    QChar previous;
    QString word;
    QString tag; // the tag being read, as the log has it
    bool closing = false; // the tag is a closing tag
    bool selfClosed = false;
    QString name; // of the tag being read
    int entityLeft = 0; // characters an entity may still take
    bool lineBreak = false;
    bool plainBefore = false; // the last character was shown text, not a blank
    int commentDashes = 0; // "-" just before, in a comment
    int commentStartLeft = 0;
    bool freshBlock = false; // a block started and shows nothing yet
    bool breakStartsBlock = false;
    int shown = 0;
    int blocks = 0;
    QVector<Element> elements; // open, outermost first; the first mostOpenElements
    bool overflowed = false;
    QString styleSource; // of the outermost style element open
    QString styles; // the style elements read so far
};
