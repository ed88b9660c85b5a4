#include "logmarkup.h"

#include "common/toolkitcompat.h"

#include <QSet>

// The toolkit's reader takes an entity of at most nine characters after "&"
// and reads the characters again as text when it is none.
static const int entityReach = 10;
// Longer opening tags and style sheets are not carried into the next piece.
static const int longestTag = 4096;
static const int longestStyles = 16 * 1024;

static bool isBlank(QChar c)
{
    return c.isSpace() && c != QChar::ParagraphSeparator;
}

static QSet<QString> nameSet(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *name : names)
        set.insert(QLatin1String(name));
    return set;
}

// The elements the toolkit's reader knows, and of them those that only format
// characters.
static bool formatsCharactersOnly(const QString &name, const QString &tag)
{
    static const QSet<QString> known
        = nameSet({ "a",      "address", "b",     "big",    "blockquote", "body", "br",   "caption", "center", "cite",
                    "code",   "dd",      "dfn",   "div",    "dl",         "dt",   "em",   "font",    "h1",     "h2",
                    "h3",     "h4",      "h5",    "h6",     "head",       "hr",   "html", "i",       "img",    "kbd",
                    "li",     "link",    "meta",  "nobr",   "ol",         "p",    "pre",  "qt",      "s",      "samp",
                    "script", "small",   "span",  "strong", "style",      "sub",  "sup",  "table",   "tbody",  "td",
                    "tfoot",  "th",      "thead", "title",  "tr",         "tt",   "u",    "ul",      "var" });
    static const QSet<QString> inlineOnly
        = nameSet({ "a",    "address", "b",    "big",   "cite", "code",   "dfn", "em",  "font", "i", "kbd",
                    "nobr", "s",       "samp", "small", "span", "strong", "sub", "sup", "tt",   "u", "var" });
    if (known.contains(name) && !inlineOnly.contains(name))
        return false;
    // A style, a direction or an alignment can make even these a block.
    for (const char *attribute : { "style", "dir", "align" }) {
        if (tag.contains(QLatin1String(attribute), Qt::CaseInsensitive))
            return false;
    }
    return tag.size() < longestTag;
}

void LogMarkup::add(const QString &text, int from, int to)
{
    for (int i = from; i < to; ++i)
        add(text.at(i));
}

void LogMarkup::addMarkup(QChar c)
{
    lineBreak = false;
    if (c != QLatin1Char('\n')) {
        addPageCharacter(c);
        return;
    }
    // In text the "<br>" breaks the line and changes nothing else; in a tag or
    // a comment the reader reads its four characters.
    if (mode == Mode::Text) {
        lineBreak = true;
        breakStartsBlock = freshBlock;
        freshBlock = false;
        ++shown;
        entityLeft = 0;
        plainBefore = false;
        previous = QLatin1Char('>');
        if (!styleSource.isEmpty())
            styleSource += QLatin1String("<br>");
        return;
    }
    for (const char *v = "<br>"; *v; ++v)
        addPageCharacter(QLatin1Char(*v));
}

void LogMarkup::addPageCharacter(QChar c)
{
    if (!styleSource.isEmpty() && styleSource.size() <= longestStyles)
        styleSource += c;
    const bool inTag = mode != Mode::Text && mode != Mode::Comment && mode != Mode::Declaration;
    if (inTag && tag.size() < longestTag)
        tag += c;
    while (!step(c)) { }
    previous = c;
}

bool LogMarkup::step(QChar c)
{
    switch (mode) {
    case Mode::Text:
        if (c == QLatin1Char('<')) {
            mode = Mode::TagStart;
            tag = c;
            closing = false;
            selfClosed = false;
            name.clear();
            entityLeft = 0;
            plainBefore = false;
        } else if (c == QLatin1Char('&')) {
            entityLeft = entityReach;
            plainBefore = false;
            freshBlock = false;
            ++shown;
        } else {
            if (entityLeft > 0)
                entityLeft = c == QLatin1Char(';') || isBlank(c) ? 0 : entityLeft - 1;
            plainBefore = !isBlank(c) && entityLeft == 0;
            if (!isBlank(c)) {
                freshBlock = false;
                ++shown;
            }
        }
        return true;
    case Mode::TagStart:
        if (isBlank(c))
            return true;
        if (c == QLatin1Char('!')) {
            mode = Mode::Bang;
            return true;
        }
        if (c == QLatin1Char('/')) {
            closing = true;
            beginWord(WordRole::CloseName);
            return true;
        }
        beginWord(WordRole::Name);
        return false;
    case Mode::Word:
        if (!wordStarted) {
            wordStarted = true;
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
                return true;
            }
        }
        if (!quote.isNull()) {
            // An escaped single quote does not end the word.
            if (c == quote && (quote == QLatin1Char('"') || previous != QLatin1Char('\\')))
                endWord();
            else
                word += c;
            return true;
        }
        if (c == QLatin1Char('>') || c == QLatin1Char('<') || c == QLatin1Char('=') || isBlank(c)) {
            endWord();
            return false;
        }
        if (c == QLatin1Char('/'))
            mode = Mode::WordSlash;
        else
            word += c;
        return true;
    case Mode::WordSlash:
        // "/>" ends the word before the slash, which the tag then reads.
        if (c == QLatin1Char('>')) {
            endWord();
            while (!step(QLatin1Char('/'))) { }
            return false;
        }
        word += QLatin1Char('/');
        mode = Mode::Word;
        return false;
    case Mode::AfterName:
        // Attributes are read only after a blank.
        if (isBlank(c)) {
            mode = Mode::AttributeSpace;
            return true;
        }
        mode = Mode::TagEnd;
        return false;
    case Mode::AttributeSpace:
        if (isBlank(c))
            return true;
        if (c == QLatin1Char('>') || c == QLatin1Char('/'))
            mode = Mode::TagEnd;
        else
            beginWord(WordRole::Key);
        return false;
    case Mode::AfterKey:
        if (isBlank(c))
            return true;
        if (c == QLatin1Char('=')) {
            mode = Mode::AfterEquals;
            return true;
        }
        mode = Mode::AttributeSpace;
        return false;
    case Mode::AfterEquals:
        if (isBlank(c))
            return true;
        beginWord(WordRole::Value);
        return false;
    case Mode::TagEnd:
        if (c == QLatin1Char('/'))
            selfClosed = true;
        else if (c == QLatin1Char('>'))
            tagEnded();
        return true;
    case Mode::Bang:
        // Qt 5 takes "<!-" and any two characters for the start of a comment,
        // and looks for its end only after them; Qt 6 needs "<!--".
        if (c == QLatin1Char('-')) {
            mode = Mode::CommentStart;
            commentStartLeft = htmlCommentNeedsTwoDashes ? 1 : 2;
        } else {
            mode = c == QLatin1Char('>') ? Mode::Text : Mode::Declaration;
        }
        return true;
    case Mode::CommentStart:
        if (htmlCommentNeedsTwoDashes && c != QLatin1Char('-')) {
            // Not a comment: the declaration ends at the first '>'.
            mode = c == QLatin1Char('>') ? Mode::Text : Mode::Declaration;
            return true;
        }
        if (--commentStartLeft == 0) {
            mode = Mode::Comment;
            commentDashes = 0;
        }
        return true;
    case Mode::Comment:
        if (c == QLatin1Char('>') && commentDashes >= 2)
            mode = Mode::Text;
        commentDashes = c == QLatin1Char('-') ? commentDashes + 1 : 0;
        return true;
    case Mode::Declaration:
        if (c == QLatin1Char('>'))
            mode = Mode::Text;
        return true;
    }
    return true;
}

void LogMarkup::beginWord(WordRole wordRole)
{
    mode = Mode::Word;
    role = wordRole;
    word.clear();
    quote = QChar();
    wordStarted = false;
}

void LogMarkup::endWord()
{
    switch (role) {
    case WordRole::Name:
        name = word.toLower();
        mode = Mode::AfterName;
        break;
    case WordRole::CloseName:
        name = word.toLower().trimmed();
        mode = Mode::TagEnd;
        break;
    case WordRole::Key:
        mode = word.isEmpty() ? Mode::TagEnd : Mode::AfterKey;
        break;
    case WordRole::Value:
        mode = Mode::AttributeSpace;
        break;
    }
}

void LogMarkup::tagEnded()
{
    mode = Mode::Text;
    plainBefore = false;
    if (!formatsCharactersOnly(name, QString()) && name != QLatin1String("br") && name != QLatin1String("img")) {
        ++blocks;
        freshBlock = true;
    } else if (!closing && (name == QLatin1String("img") || name == QLatin1String("br"))) {
        freshBlock = false;
        ++shown;
    }
    if (closing) {
        close(name);
        return;
    }
    static const QSet<QString> childless = nameSet({ "img", "hr", "br", "meta" });
    if (name.isEmpty() || selfClosed || childless.contains(name))
        return;
    const auto isOpen = [this](const char *elementName) {
        for (const Element &element : elements) {
            if (element.name == QLatin1String(elementName))
                return true;
        }
        return false;
    };
    // The reader adds the table and the row that a lone cell or row lacks.
    if (name == QLatin1String("td") && !isOpen("tr")) {
        if (!isOpen("table"))
            elements.append({ QStringLiteral("table"), QString(), false });
        elements.append({ QStringLiteral("tr"), QString(), false });
    } else if (name == QLatin1String("tr") && !isOpen("table")) {
        elements.append({ QStringLiteral("table"), QString(), false });
    }
    if (name == QLatin1String("style") && styleSource.isEmpty())
        styleSource = tag;
    // Past this the log is beyond what the view renders as markup anyway; the
    // bound keeps each piece's copy of the reader, and each look at what is
    // open, small.
    if (elements.size() >= mostOpenElements)
        overflowed = true;
    else
        elements.append({ name, tag, formatsCharactersOnly(name, tag) });
}

void LogMarkup::close(const QString &elementName)
{
    for (int i = elements.size() - 1; i >= 0; --i) {
        if (elements.at(i).name != elementName)
            continue;
        // Closing a block, even inside an inline element, starts a new one.
        for (int k = i; k < elements.size(); ++k) {
            if (!formatsCharactersOnly(elements.at(k).name, QString())) {
                ++blocks;
                freshBlock = true;
            }
        }
        elements.resize(i);
        // A style sheet applies to everything after it, in every later piece.
        bool styleOpen = false;
        for (const Element &element : qAsConst(elements))
            styleOpen = styleOpen || element.name == QLatin1String("style");
        if (!styleOpen && !styleSource.isEmpty()) {
            styles += styleSource + QLatin1String("</style>");
            styleSource.clear();
        }
        return;
    }
}

bool LogMarkup::canReopen() const
{
    if (overflowed || styles.size() > longestStyles)
        return false;
    for (const Element &element : elements) {
        if (!element.reopenable)
            return false;
    }
    return true;
}

bool LogMarkup::canCutBefore(QChar next) const
{
    // From here on the view shows the log as plain text, cut anywhere.
    if (overflowed)
        return true;
    return mode == Mode::Text && plainBefore && !isBlank(next) && next != QLatin1Char('<') && next != QLatin1Char('&')
        && next != QLatin1Char('\n') && canReopen();
}

QString LogMarkup::openElements(bool all) const
{
    QString opening = styles;
    for (const Element &element : elements) {
        if (all || element.reopenable)
            opening += element.source;
    }
    if (mode == Mode::Comment)
        opening += htmlCommentOpening();
    return opening;
}

QString LogMarkup::reopening() const
{
    return openElements(true);
}

QString LogMarkup::bestReopening() const
{
    return openElements(false);
}
