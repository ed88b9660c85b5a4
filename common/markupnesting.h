#pragma once

#include <QStringView>

// How deep outside markup nests once the toolkit's HTML importer has built
// its tree, found by one pass over the text without building anything.
//
// The pass follows the importer's own rules: every '<' opens a tag; a close
// tag closes the nearest open element of its name, or nothing; <p> and <li>
// close an open one of their kind; cells, rows and table sections move up to
// where they are allowed; a cell without a row, and a row without a table,
// get the table and row the importer makes for them. Markup whose tree the
// pass cannot follow exactly (an entity or quotes in a tag name, or an open
// paragraph that a style could turn inline) counts as too deep.
struct MarkupNesting
{
    int depth = 0; // the most elements open at once
    int tableDepth = 0; // the most tables open at once, including those the importer adds
    bool followed = true; // false when the tree could not be followed
};

// Stops early, with the nesting found so far, once either limit is passed.
MarkupNesting markupNesting(QStringView markup, int depthLimit, int tableDepthLimit);
