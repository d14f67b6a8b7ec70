#include "preview/OutlineRange.h"

#include "Extensions/StringAdditions.h"

#include <optional>

namespace penwick {

namespace {

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2029);
}

// Line ends in the sense of the platform's newline set: what the fence test trims away.
bool isNewlineCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringView trimNewlines(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isNewlineCharacter(line[start]))
        ++start;
    while (end > start && isNewlineCharacter(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

// Calls `visit(text, range)` for every line, without its terminator. A terminator at the very
// end makes no empty last line; an empty line between two terminators is visited.
template<typename Visit>
void forEachParagraph(const QString& text, Visit visit)
{
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && !isLineEnd(text[end]))
            ++end;
        visit(QStringView(text).mid(start, end - start), platform::TextRange(start, end - start));
        if (end >= size)
            break;
        qsizetype next = end + 1;
        if (text[end] == u'\r' && next < size && text[next] == u'\n')
            ++next;
        start = next;
    }
}

// A code fence: up to three blanks, then a run of at least three backticks or tildes.
struct Fence {
    QChar marker;
    qsizetype length = 0;
};

std::optional<Fence> fenceOf(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line[i] == u' ')
        ++i;
    if (i >= line.size() || (line[i] != u'`' && line[i] != u'~'))
        return std::nullopt;
    const QChar marker = line[i];
    qsizetype run = 0;
    while (i + run < line.size() && line[i + run] == marker)
        ++run;
    if (run < 3)
        return std::nullopt;
    // A backtick fence's info string holds no backtick (otherwise the line is inline code).
    if (marker == u'`' && line.mid(i + run).contains(u'`'))
        return std::nullopt;
    return Fence { marker, run };
}

bool closesFence(QStringView line, const Fence& open)
{
    const std::optional<Fence> fence = fenceOf(line);
    if (!fence || fence->marker != open.marker || fence->length < open.length)
        return false;
    return line.trimmed().size() == fence->length;
}

bool isBlank(QStringView line)
{
    return line.trimmed().isEmpty();
}

bool isIndentedCodeLine(QStringView line)
{
    return !isBlank(line) && (line.startsWith(u'\t') || line.startsWith(QStringLiteral("    ")));
}

bool isFrontMatterDelimiter(QStringView line, bool closing)
{
    const QStringView trimmed = line.trimmed();
    return trimmed == QStringLiteral("---") || (closing && trimmed == QStringLiteral("..."));
}

} // namespace

OutlineRangeLists extractOutlineRanges(const QString& text)
{
    static const QString fence = QStringLiteral("```");
    static const QString hash = QStringLiteral("#");
    static const QString doubleUnderline = QStringLiteral("===");
    static const QString singleUnderline = QStringLiteral("---");

    OutlineRangeLists lists;
    auto& [headings, full] = lists;
    std::optional<QStringView> previousLine;
    std::optional<platform::TextRange> previousRange;

    // Front matter, fenced code and indented code hold no headings: their lines are skipped,
    // and none of them is the text line of an underline that follows.
    qsizetype frontMatterEnd = -1; // the line that closes the front matter, when there is one
    {
        qsizetype index = 0;
        bool opened = false;
        forEachParagraph(text, [&](QStringView line, platform::TextRange) {
            if (index == 0)
                opened = isFrontMatterDelimiter(line, false);
            else if (opened && frontMatterEnd < 0 && isFrontMatterDelimiter(line, true))
                frontMatterEnd = index;
            ++index;
        });
    }
    qsizetype index = -1;
    std::optional<Fence> openFence;
    bool paragraphOpen = false;
    bool inIndentedCode = false;

    forEachParagraph(text, [&](QStringView line, platform::TextRange range) {
        ++index;
        const auto skip = [&] {
            previousLine.reset();
            previousRange.reset();
            paragraphOpen = false;
        };
        if (index <= frontMatterEnd)
            return skip();
        if (openFence) {
            if (closesFence(line, *openFence))
                openFence.reset();
            return skip();
        }
        // Indented code starts only where no paragraph runs on (a line indented inside a
        // paragraph continues it), and runs on over blank lines.
        if (isIndentedCodeLine(line) && (!paragraphOpen || inIndentedCode)) {
            inIndentedCode = true;
            return skip();
        }
        if (inIndentedCode && isBlank(line))
            return skip();
        inIndentedCode = false;
        if (const std::optional<Fence> opener = fenceOf(line)) {
            openFence = opener;
            // Only an opener that carries something after its three backticks is listed.
            const QStringView trimmed = trimNewlines(line);
            if (line.startsWith(fence) && characterCount(trimmed.toString()) != 3)
                full.append(OutlineRange(line.toString(), range));
            return skip();
        }
        const bool isHeading = line.startsWith(hash);
        const bool isDouble = line.startsWith(doubleUnderline);
        const bool isSingle = line.startsWith(singleUnderline);
        if (isHeading || isDouble || isSingle) {
            const QStringView trimmed = trimNewlines(line);
            if (trimmed.startsWith(hash)) {
                headings.append(OutlineRange(line.toString(), range));
                full.append(OutlineRange(line.toString(), range));
            } else if (previousLine && previousRange) {
                const QString title = (isDouble ? QStringLiteral("# ") : QStringLiteral("## ")) + previousLine->toString();
                headings.append(OutlineRange(title, *previousRange));
                full.append(OutlineRange(title, *previousRange));
            }
        }
        paragraphOpen = !isBlank(line) && !isHeading && !isDouble && !isSingle;
        previousLine = line;
        previousRange = range;
    });
    return lists;
}

} // namespace penwick
