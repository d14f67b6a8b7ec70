// Fuzzes the element parser: any text must parse without a sanitizer report,
// every returned element must be well formed (in its list, sorted, not
// empty, inside the text), the parse with the memo
// table must equal the parse without it whenever both complete without
// reaching a nesting bound, and the parse after an edit that reads only the
// blocks the edit reaches, put together with the elements kept from the text
// before, must equal the parse of the whole edited text.
//
// Input: a flags byte (bit 0: extensions; bits 1-3: characters the edit
// removes), a byte placing the edit, then the text; what follows the text's
// last 0x03 byte is what the edit inserts.
#include "mdh_parser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace penwick;

namespace {

[[noreturn]] void fail(const char *what, int type)
{
    std::fprintf(stderr, "mdh_parser_fuzzer: %s (list %d)\n", what, type);
    std::abort();
}

// Characters of the text as the parser counts them (code points).
std::size_t positions(const std::string &text)
{
    std::size_t n = 0;
    for (const unsigned char b : text)
        n += (b & 0xC0) != 0x80;
    return n;
}

void checkWellFormed(mdh_Element **lists, std::size_t textLength)
{
    if (!lists)
        fail("no result array", -1);
    for (int t = mdh_NUM_LANG_TYPES; t < mdh_NUM_TYPES - 1; ++t) {
        if (lists[t])
            fail("internal list not empty", t);
    }
    for (int t = 0; t < mdh_NUM_LANG_TYPES; ++t) {
        std::uint64_t previous = 0;
        for (const mdh_Element *e = lists[t]; e; e = e->next) {
            if (e->type != t)
                fail("element in the wrong list", t);
            if (e->pos < previous)
                fail("list not sorted", t);
            previous = e->pos;
            if (e->end <= e->pos)
                fail("element empty or ending before its start", t);
            if (e->end > textLength)
                fail("position beyond the text", t);
            if (e->label)
                (void)std::strlen(e->label);
            if (e->address)
                (void)std::strlen(e->address);
        }
    }
}

bool sameString(const char *a, const char *b)
{
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

void compare(mdh_Element **a, mdh_Element **b)
{
    for (int t = 0; t < mdh_NUM_LANG_TYPES; ++t) {
        const mdh_Element *x = a[t], *y = b[t];
        for (; x && y; x = x->next, y = y->next) {
            if (x->pos != y->pos || x->end != y->end || !sameString(x->label, y->label)
                || !sameString(x->address, y->address))
                fail("memoised parse differs from the plain parse", t);
        }
        if (x || y)
            fail("memoised parse has a different number of elements", t);
    }
}

struct Kept {
    int type;
    std::uint64_t pos, end;
    std::string label, address;
    bool hasLabel, hasAddress;
};

std::vector<Kept> keep(mdh_Element **lists)
{
    std::vector<Kept> out;
    for (int t = 0; t < mdh_NUM_LANG_TYPES; ++t) {
        for (const mdh_Element *e = lists[t]; e; e = e->next)
            out.push_back({t, e->pos, e->end, e->label ? e->label : "", e->address ? e->address : "", e->label != nullptr,
                           e->address != nullptr});
    }
    return out;
}

// The elements of `before` outside [start, oldEnd), those after it moved, with
// `read` in their place, list by list: what the highlighter puts together.
std::vector<Kept> spliced(const std::vector<Kept> &before, const std::vector<Kept> &read,
                          const mdh_reparsed_stretch &stretch)
{
    std::vector<Kept> out;
    const std::int64_t delta = std::int64_t(stretch.newEnd) - std::int64_t(stretch.oldEnd);
    for (int t = 0; t < mdh_NUM_LANG_TYPES; ++t) {
        for (const Kept &k : before) {
            if (k.type == t && k.pos < stretch.start)
                out.push_back(k);
        }
        for (const Kept &k : read) {
            if (k.type == t)
                out.push_back(k);
        }
        for (Kept k : before) {
            if (k.type == t && k.pos >= stretch.oldEnd) {
                k.pos = std::uint64_t(std::int64_t(k.pos) + delta);
                k.end = std::uint64_t(std::int64_t(k.end) + delta);
                out.push_back(k);
            }
        }
    }
    return out;
}

void checkReparse(const std::string &before, const std::string &after, int extensions)
{
    mdh_parse_memory memory;
    mdh_Element **first = nullptr;
    const bool firstDone = mdh_reparse_text_to_elements(before.c_str(), extensions, &first, memory, nullptr);
    mdh_sort_element_lists(first);
    const std::vector<Kept> kept = keep(first);
    mdh_free_element_lists(first);

    mdh_Element **again = nullptr;
    mdh_reparsed_stretch stretch;
    const bool againDone = mdh_reparse_text_to_elements(after.c_str(), extensions, &again, memory, &stretch);
    mdh_sort_element_lists(again);
    checkWellFormed(again, positions(after));
    std::vector<Kept> read = keep(again);
    mdh_free_element_lists(again);

    mdh_Element **whole = nullptr;
    const bool wholeDone = mdh_parse_text_to_elements(after.c_str(), extensions, &whole);
    mdh_sort_element_lists(whole);
    const std::vector<Kept> expected = keep(whole);
    mdh_free_element_lists(whole);
    if (!firstDone || !againDone || !wholeDone)
        return;
    const std::vector<Kept> got = stretch.whole ? read : spliced(kept, read, stretch);
    if (got.size() != expected.size())
        fail("the parse after an edit has a different number of elements", -1);
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Kept &x = got[i], &y = expected[i];
        if (x.type != y.type || x.pos != y.pos || x.end != y.end || x.label != y.label || x.address != y.address
            || x.hasLabel != y.hasLabel || x.hasAddress != y.hasAddress)
            fail("the parse after an edit differs from the parse of the whole text", x.type);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int extensions = data[0] & 1;
    const std::size_t removed = (data[0] >> 1) & 7;
    const std::size_t place = size > 1 ? data[1] : 0;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.c_str(); // the parser reads up to the first NUL

    {
        std::string before = text.size() > 1 ? text.substr(1) : std::string();
        std::string inserted;
        if (const std::size_t mark = before.rfind('\x03'); mark != std::string::npos) {
            inserted = before.substr(mark + 1);
            before.erase(mark);
        }
        std::size_t at = place * before.size() / 255;
        while (at < before.size() && (static_cast<unsigned char>(before[at]) & 0xC0) == 0x80)
            ++at;
        std::size_t to = std::min(before.size(), at + removed);
        while (to < before.size() && (static_cast<unsigned char>(before[to]) & 0xC0) == 0x80)
            ++to;
        std::string after = before;
        after.replace(at, to - at, inserted);
        checkReparse(before, after, extensions);
    }

    mdh_Element **cached = nullptr;
    mdh_parse_options withMemo;
    mdh_parse_report cachedReport;
    mdh_parse_text_to_elements_with(text.c_str(), extensions, &cached, withMemo, &cachedReport);
    mdh_sort_element_lists(cached);
    checkWellFormed(cached, positions(text));

    mdh_Element **plain = nullptr;
    mdh_parse_options withoutMemo;
    withoutMemo.memoize = false;
    withoutMemo.stepBudget = 400000;
    mdh_parse_report plainReport;
    mdh_parse_text_to_elements_with(text.c_str(), extensions, &plain, withoutMemo, &plainReport);
    mdh_sort_element_lists(plain);
    checkWellFormed(plain, positions(text));

    if (cachedReport.completed && plainReport.completed && !cachedReport.nestingBoundReached
        && !plainReport.nestingBoundReached)
        compare(cached, plain);

    mdh_free_element_lists(cached);
    mdh_free_element_lists(plain);
    return 0;
}
