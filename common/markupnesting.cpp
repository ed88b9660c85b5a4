#include "markupnesting.h"

#include "common/toolkitcompat.h"

#include <QString>

#include <vector>

namespace {

// The element kinds whose place in the tree the importer decides by rule.
enum class Kind {
    Other,
    Table,
    Row,
    Cell,
    Section,
    Caption,
    Term,
    Definition,
    List,
    Paragraph,
    Item,
    Head,
    Body,
    Void
};

enum class Display { Inline, Block, Hidden };

struct Element
{
    QString name;
    Kind kind;
    Display display; // as the importer shows it unless a style says otherwise
};

struct KnownElement
{
    const char *name;
    Kind kind;
    Display display;
};

// The importer's names with a rule or a block display; other names nest as inline elements.
const KnownElement knownElements[] = {
    { "blockquote", Kind::Other, Display::Block }, { "body", Kind::Body, Display::Block },
    { "br", Kind::Void, Display::Inline },         { "caption", Kind::Caption, Display::Block },
    { "center", Kind::Other, Display::Block },     { "dd", Kind::Definition, Display::Block },
    { "div", Kind::Other, Display::Block },        { "dl", Kind::List, Display::Block },
    { "dt", Kind::Term, Display::Block },          { "h1", Kind::Other, Display::Block },
    { "h2", Kind::Other, Display::Block },         { "h3", Kind::Other, Display::Block },
    { "h4", Kind::Other, Display::Block },         { "h5", Kind::Other, Display::Block },
    { "h6", Kind::Other, Display::Block },         { "head", Kind::Head, Display::Hidden },
    { "hr", Kind::Void, Display::Block },          { "img", Kind::Void, Display::Inline },
    { "li", Kind::Item, Display::Block },          { "meta", Kind::Void, Display::Inline },
    { "ol", Kind::Other, Display::Block },         { "p", Kind::Paragraph, Display::Block },
    { "pre", Kind::Other, Display::Block },        { "qt", Kind::Body, Display::Block },
    { "table", Kind::Table, Display::Inline },     { "tbody", Kind::Section, Display::Inline },
    { "td", Kind::Cell, Display::Block },          { "tfoot", Kind::Section, Display::Inline },
    { "th", Kind::Cell, Display::Block },          { "thead", Kind::Section, Display::Inline },
    { "tr", Kind::Row, Display::Inline },          { "ul", Kind::Other, Display::Block },
    { "script", Kind::Other, Display::Hidden },    { "style", Kind::Other, Display::Hidden },
    { "title", Kind::Other, Display::Hidden },
};

Element elementNamed(const QString &name)
{
    for (const KnownElement &known : knownElements) {
        if (name == QLatin1String(known.name))
            return { name, known.kind, known.display };
    }
    return { name, Kind::Other, Display::Inline };
}

// Where an element may stand; elsewhere the importer moves it up until it may.
bool allowedIn(Kind kind, Kind parent)
{
    switch (kind) {
    case Kind::Definition:
        return parent == Kind::Term || parent == Kind::List;
    case Kind::Term:
        return parent == Kind::List;
    case Kind::Row:
        return parent == Kind::Table || parent == Kind::Section;
    case Kind::Cell:
        return parent == Kind::Row;
    case Kind::Section:
    case Kind::Caption:
        return parent == Kind::Table;
    case Kind::Body:
        return parent != Kind::Head;
    default:
        return true;
    }
}

class Scan
{
public:
    Scan(QStringView text, int depthLimit, int tableDepthLimit)
        : text(text)
        , depthLimit(depthLimit)
        , tableDepthLimit(tableDepthLimit)
    {
    }

    MarkupNesting run()
    {
        while (position < text.size() && withinLimits()) {
            if (text.at(position++) == QLatin1Char('<'))
                tag();
        }
        return result;
    }

private:
    bool withinLimits() const
    {
        return result.followed && result.depth <= depthLimit && result.tableDepth <= tableDepthLimit;
    }

    bool at(QChar c, int ahead = 0) const { return position + ahead < text.size() && text.at(position + ahead) == c; }

    void skipSpace()
    {
        while (position < text.size() && text.at(position).isSpace() && text.at(position) != QChar::ParagraphSeparator)
            ++position;
    }

    void skipPast(QChar c)
    {
        while (position < text.size() && text.at(position++) != c) { }
    }

    // A word as the importer reads names and attribute values: quoted, or up
    // to a blank, '<', '=', '>' or "/>". Entities do not move its end.
    QStringView word()
    {
        const int start = position;
        if (at(QLatin1Char('"'))) {
            ++position;
            skipPast(QLatin1Char('"'));
        } else if (at(QLatin1Char('\''))) {
            ++position;
            while (position < text.size()) {
                const QChar c = text.at(position++);
                if (c != QLatin1Char('\''))
                    continue;
                // Whether a backslash keeps the quote open differs between versions of the toolkit.
                if (text.at(position - 2) == QLatin1Char('\\'))
                    result.followed = false;
                break;
            }
        } else {
            while (position < text.size()) {
                const QChar c = text.at(position);
                if (c == QLatin1Char('>') || (c == QLatin1Char('/') && at(QLatin1Char('>'), 1)) || c == QLatin1Char('<')
                    || c == QLatin1Char('=') || c.isSpace())
                    break;
                ++position;
            }
        }
        return text.mid(start, position - start);
    }

    // A tag name, lower-cased; an entity or quotes could make it any name.
    QString tagName()
    {
        const QStringView name = word();
        if (name.contains(QLatin1Char('&')) || name.startsWith(QLatin1Char('"')) || name.startsWith(QLatin1Char('\'')))
            result.followed = false;
        return name.toString().toLower();
    }

    bool emptyWord(QStringView word) const
    {
        const bool quoted = word.startsWith(QLatin1Char('"')) || word.startsWith(QLatin1Char('\''));
        return quoted ? word.size() < 2 || word.at(1) == word.at(0) : word.isEmpty();
    }

    void attributes()
    {
        while (position < text.size()) {
            skipSpace();
            if (at(QLatin1Char('>')) || at(QLatin1Char('/')))
                return;
            if (emptyWord(word()))
                return;
            skipSpace();
            if (at(QLatin1Char('='))) {
                ++position;
                skipSpace();
                word();
            }
        }
    }

    void tag()
    {
        const int start = position - 1;
        openTag();
        const QStringView span = text.mid(start, position - start);
        if (span.contains(QLatin1String("display"), Qt::CaseInsensitive) || span.contains(QLatin1Char('\\'))
            || span.contains(QLatin1String("&#")))
            displayMayChange = true;
    }

    void openTag()
    {
        skipSpace();
        if (at(QLatin1Char('!'))) {
            ++position;
            // As the importer reads it, which differs between the toolkits.
            if (const int body = htmlCommentBodyStart(text, position); body >= 0) {
                const int end = text.indexOf(QLatin1String("-->"), body);
                position = end >= 0 ? end + 3 : text.size();
            } else {
                skipPast(QLatin1Char('>'));
            }
            return;
        }
        if (at(QLatin1Char('/'))) {
            ++position;
            const QString name = tagName().trimmed();
            skipPast(QLatin1Char('>'));
            close(name);
            return;
        }
        const QString name = tagName();
        if (position < text.size() && text.at(position).isSpace())
            attributes();
        bool closed = false;
        while (position < text.size() && text.at(position) != QLatin1Char('>')) {
            closed = closed || text.at(position) == QLatin1Char('/');
            ++position;
        }
        ++position;
        // A nameless tag stays out of the tree's chain of open elements.
        if (!name.isEmpty())
            open(elementNamed(name), closed);
    }

    void open(const Element &element, bool closed)
    {
        // Whether a link holds others differs between versions of the
        // toolkit; a caption makes the importer nest tables that follow its own.
        if (element.name == QLatin1String("link") || element.kind == Kind::Caption) {
            result.followed = false;
            return;
        }
        int parent = int(chain.size());
        // The importer lays out a table that stands in a table but outside its
        // cells inside the tables that follow it.
        const bool tableAdded = element.kind == Kind::Table || (element.kind == Kind::Cell && count(Kind::Row) == 0)
            || (element.kind == Kind::Row && count(Kind::Table) == 0);
        // Nor does it close one in an element it does not show.
        const bool hidden = displayMayChange || hiddenOpen > 0;
        if (tableAdded
            && ((innermostTablePart() != Kind::Cell && innermostTablePart() != Kind::Other)
                || (hidden && parent > 0))) {
            result.followed = false;
            return;
        }
        if (element.kind == Kind::Cell && count(Kind::Row) == 0) {
            push(elementNamed(QStringLiteral("table")));
            push(elementNamed(QStringLiteral("tr")));
            parent = int(chain.size());
        } else if (element.kind == Kind::Row && count(Kind::Table) == 0) {
            push(elementNamed(QStringLiteral("table")));
            parent = int(chain.size());
        }
        if (element.kind == Kind::Paragraph && count(Kind::Paragraph) > 0) {
            if (displayMayChange) {
                result.followed = false;
                return;
            }
            // A paragraph ends the inline elements of an open one and that paragraph.
            int block = parent;
            while (block > 0 && chain.at(size_t(block - 1)).display != Display::Block)
                --block;
            if (block > 0 && chain.at(size_t(block - 1)).kind == Kind::Paragraph)
                parent = block;
        }
        if ((element.kind == Kind::Paragraph || element.kind == Kind::Item) && parent > 0
            && chain.at(size_t(parent - 1)).kind == element.kind)
            --parent;
        while (parent > 0 && !allowedIn(element.kind, chain.at(size_t(parent - 1)).kind))
            --parent;
        truncate(parent);
        // An empty element, or one closed in its tag, holds nothing.
        if (element.kind == Kind::Void)
            return;
        push(element);
        if (closed)
            truncate(parent);
    }

    void close(const QString &name)
    {
        for (int i = int(chain.size()) - 1; i >= 0; --i) {
            if (chain.at(size_t(i)).name == name) {
                truncate(i, chain.at(size_t(i)).kind == Kind::Table && onlyTableParts(i + 1));
                return;
            }
        }
    }

    bool onlyTableParts(int from) const
    {
        for (size_t i = size_t(from); i < chain.size(); ++i) {
            const Kind kind = chain.at(i).kind;
            if (kind != Kind::Row && kind != Kind::Cell && kind != Kind::Section)
                return false;
        }
        return true;
    }

    int count(Kind kind) const { return counts[int(kind)]; }

    int countFrom(int from, Kind kind) const
    {
        int found = 0;
        for (size_t i = size_t(qMax(from, 0)); i < chain.size(); ++i)
            found += chain.at(i).kind == kind;
        return found;
    }

    // The kind of the innermost open table, section, row or cell; Other when none is open.
    Kind innermostTablePart() const
    {
        for (auto element = chain.rbegin(); element != chain.rend(); ++element) {
            const Kind kind = element->kind;
            if (kind == Kind::Table || kind == Kind::Section || kind == Kind::Row || kind == Kind::Cell)
                return kind;
        }
        return Kind::Other;
    }

    void push(const Element &element)
    {
        chain.push_back(element);
        ++counts[int(element.kind)];
        hiddenOpen += element.display == Display::Hidden;
        displayMayChange = displayMayChange || element.name == QLatin1String("style");
        result.depth = qMax(result.depth, int(chain.size()));
        result.tableDepth = qMax(result.tableDepth, count(Kind::Table) + leakedTables);
    }

    // A table left other than by its own close tag, with only its rows and
    // cells open in it, may stay open in the importer, which then closes it
    // in place of the next table that ends: from then on every table counts.
    void truncate(int size, bool tableClosed = false)
    {
        if (!tableClosed || leakedTables > 0)
            leakedTables += countFrom(size, Kind::Table);
        while (int(chain.size()) > size) {
            --counts[int(chain.back().kind)];
            hiddenOpen -= chain.back().display == Display::Hidden;
            chain.pop_back();
        }
    }

    QStringView text;
    const int depthLimit;
    const int tableDepthLimit;
    // Once a style may have been given, any element may show otherwise than
    // its kind does: a style attribute could name "display" through an entity
    // or an escape, and a style sheet could name any element.
    bool displayMayChange = false;
    int position = 0;
    std::vector<Element> chain; // the open elements, outermost first
    int counts[int(Kind::Void) + 1] = {};
    int hiddenOpen = 0; // open elements the importer does not show
    int leakedTables = 0;
    MarkupNesting result;
};

} // namespace

MarkupNesting markupNesting(QStringView markup, int depthLimit, int tableDepthLimit)
{
    return Scan(markup, depthLimit, tableDepthLimit).run();
}
