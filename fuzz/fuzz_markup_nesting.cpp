// Any text as an agreement or build details: the pass over it ends, in time
// that grows with the text alone, and stops soon after a limit is passed.
#include "common/markupnesting.h"
#include "common/outsidetext.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const MarkupNesting nesting = markupNesting(text, outsideMarkupMaximumDepth, outsideMarkupMaximumTableDepth);
    // A cell without a row opens three elements at once, two of them tables.
    if (nesting.depth > outsideMarkupMaximumDepth + 3 || nesting.depth < 0 || nesting.tableDepth < 0)
        abort();
    if (outsideMarkupFits(text)
        != (text.size() <= outsideMarkupMaximumLength && nesting.followed && nesting.depth <= outsideMarkupMaximumDepth
            && nesting.tableDepth <= outsideMarkupMaximumTableDepth))
        abort();
    const MarkupNesting again = markupNesting(text, outsideMarkupMaximumDepth, outsideMarkupMaximumTableDepth);
    if (again.depth != nesting.depth || again.tableDepth != nesting.tableDepth || again.followed != nesting.followed)
        abort();
    return 0;
}
