/*
 * Turns the C parser's linked element lists into MarkdownElementLists. parse() keeps m_memory and
 * m_lists between calls. Each call re-reads only a stretch of the new text, then either takes the
 * result whole or splices it into the lists of the last completed parse. parseWhole() keeps
 * nothing between calls. taken() is the one exit for a parser result: it sorts and converts only a
 * completed parse, and frees the result either way.
 */
#include "highlighter/MarkdownElementParser.h"

#include <algorithm>

namespace penwick {

namespace {

// Counts each linked list first so each vector is reserved once. Only the first mdh_NUM_LANG_TYPES
// lists are read, and a null address becomes a null QString.
MarkdownElementLists listsOf(mdh_Element* const* result)
{
    MarkdownElementLists lists;
    for (int type = 0; type < mdh_NUM_LANG_TYPES; ++type) {
        std::size_t count = 0;
        for (const mdh_Element* e = result[type]; e; e = e->next)
            ++count;
        lists[std::size_t(type)].reserve(count);
        for (const mdh_Element* e = result[type]; e; e = e->next) {
            lists.append(type, static_cast<qint64>(e->pos), static_cast<qint64>(e->end),
                e->address ? QString::fromUtf8(e->address) : QString());
        }
    }
    return lists;
}

// `before` with the elements of [start, oldEnd) replaced by `read`, and those after moved
// by `delta`. Elements keep to their top-level block, so an element's start tells which.
MarkdownElementLists spliced(const MarkdownElementLists& before, const MarkdownElementLists& read,
    qint64 start, qint64 oldEnd, qint64 delta)
{
    MarkdownElementLists out;
    const auto byPos = [](const MarkdownElementSpan& e, qint64 at) { return e.pos < at; };
    for (std::size_t type = 0; type < MarkdownElementLists::kTypes; ++type) {
        const MarkdownElementLists::List& old = before[type];
        // Both searches need each list sorted by pos. Example: start 10, oldEnd 20, delta 5: an
        // element at 12 is dropped, and an element at 30–34 comes out as 35–39.
        const auto keptEnd = std::lower_bound(old.begin(), old.end(), start, byPos);
        const auto movedBegin = std::lower_bound(keptEnd, old.end(), oldEnd, byPos);
        out[type].reserve(std::size_t(keptEnd - old.begin()) + read[type].size() + std::size_t(old.end() - movedBegin));
        for (auto e = old.begin(); e != keptEnd; ++e)
            out.append(int(type), e->pos, e->end, before.address(*e));
        // Appended unshifted, so the positions in `read` must already be in the new text.
        for (const MarkdownElementSpan& e : read[type])
            out.append(int(type), e.pos, e.end, read.address(e));
        for (auto e = movedBegin; e != old.end(); ++e)
            out.append(int(type), e->pos + delta, e->end + delta, before.address(*e));
    }
    return out;
}

// The sorted lists of a completed parse; the result is freed either way.
std::optional<MarkdownElementLists> taken(mdh_Element** result, bool completed)
{
    std::optional<MarkdownElementLists> lists;
    if (completed) {
        mdh_sort_element_lists(result);
        lists = listsOf(result);
    }
    mdh_free_element_lists(result);
    return lists;
}

} // namespace

std::optional<MarkdownElementLists> MarkdownElementParser::parseWhole(const QByteArray& utf8Text, int extensions,
    const std::function<bool()>& cancelled)
{
    mdh_Element** result = nullptr;
    mdh_parse_options options;
    options.cancelled = cancelled;
    const bool completed = mdh_parse_text_to_elements_with(utf8Text.constData(), extensions, &result, options);
    // A null result leaves nothing to sort, read or free.
    if (!result)
        return std::nullopt;
    return taken(result, completed);
}

std::optional<MarkdownElementLists> MarkdownElementParser::parse(const QByteArray& utf8Text, int extensions,
    const std::function<bool()>& cancelled)
{
    mdh_Element** result = nullptr;
    mdh_parse_options options;
    options.cancelled = cancelled;
    mdh_reparsed_stretch stretch;
    // m_memory holds what the previous call parsed, and this lets the parser report in `stretch`
    // which part it read again.
    const bool completed = mdh_reparse_text_to_elements(utf8Text.constData(), extensions, &result, m_memory, &stretch, options);
    if (!result)
        return std::nullopt;
    std::optional<MarkdownElementLists> lists = taken(result, completed);
    if (lists) {
        m_lists = stretch.whole
            ? std::move(*lists)
            : spliced(m_lists, *lists, qint64(stretch.start), qint64(stretch.oldEnd), qint64(stretch.newEnd) - qint64(stretch.oldEnd));
        // The re-read length in the new text, measured from start to newEnd.
        m_lastReadLength = qint64(stretch.newEnd - stretch.start);
        // A copy is returned: m_lists stays as the base for the next splice.
        lists = m_lists;
    }
    // If the memory is invalid, m_lists is emptied so that no later splice builds on it.
    if (!m_memory.valid)
        m_lists = MarkdownElementLists();
    return lists;
}

} // namespace penwick
