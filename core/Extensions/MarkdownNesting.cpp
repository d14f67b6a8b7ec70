/*
 * Escapes the first quote or list marker on each line beyond kMaximumMarkdownNesting with a
 * backslash. Each line is scanned by skipping blanks and counting the markers in turn. The output
 * is built only once some line goes too deep: the bytes up to that marker are appended, then a
 * backslash. The rest waits in `copied` until the next escape or the end.
 */
#include "Extensions/MarkdownNesting.h"

#include <cstring>

namespace penwick {

namespace {

// The length of the list marker at `p` ("-", "*", "+", or digits and "." or ")"), followed by
// white space; 0 when there is none.
qsizetype listMarkerLength(const char* p, const char* end)
{
    const auto blankAt = [end](const char* at) { return at < end && (*at == ' ' || *at == '\t'); };
    if ((*p == '-' || *p == '*' || *p == '+') && blankAt(p + 1))
        return 1;
    const char* q = p;
    // At most nine digits are read, so a run of ten or more digits gives no marker.
    while (q < end && q - p < 9 && *q >= '0' && *q <= '9')
        ++q;
    if (q > p && q < end && (*q == '.' || *q == ')') && blankAt(q + 1))
        return q + 1 - p;
    return 0;
}

} // namespace

QByteArray boundedNesting(const QByteArray& utf8)
{
    QByteArray out;
    const char* const begin = utf8.constData();
    const char* const end = begin + utf8.size();
    const char* copied = begin;
    for (const char* line = begin; line < end;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
        if (!lineEnd)
            lineEnd = end;
        int depth = 0;
        for (const char* p = line; p < lineEnd;) {
            if (*p == ' ' || *p == '\t') {
                ++p;
                continue;
            }
            const qsizetype marker = *p == '>' ? 1 : listMarkerLength(p, lineEnd);
            if (marker == 0)
                break;
            // For example, on a line of 101 ">" only the last one is escaped, and the scan of that
            // line stops there.
            if (++depth > kMaximumMarkdownNesting) {
                if (out.isNull())
                    out.reserve(utf8.size() + 64);
                out.append(copied, p - copied);
                out.append('\\');
                // The marker itself is not copied yet: it follows the backslash with the next
                // append.
                copied = p;
                break;
            }
            p += marker;
        }
        line = lineEnd + 1;
    }
    // When nothing was escaped, the input is returned as it is, with no copy made.
    if (out.isNull())
        return utf8;
    out.append(copied, end - copied);
    return out;
}


} // namespace penwick
