// HTML block rules, driven by the table of block tags.
#include "mdh_definitions.h"
#include "mdh_grammar_actions.h"

namespace penwick::mdh {

namespace {

// One block tag, matched only in all lowercase or all uppercase; "Div" matches neither.
struct BlockTag {
    const char *lower;
    const char *upper;
    bool rulePair;   // has open/close/element rules (else self-closing form only)
    int headingType; // H1..H6, or -1
};

// In the order the tags are tried; "p" before "pre" and "th" before "thead" on purpose.
constexpr BlockTag kBlockTags[] = {
    {"address", "ADDRESS", true, -1},   {"blockquote", "BLOCKQUOTE", true, -1},
    {"center", "CENTER", true, -1},     {"dir", "DIR", true, -1},
    {"div", "DIV", true, -1},           {"dl", "DL", true, -1},
    {"fieldset", "FIELDSET", true, -1}, {"form", "FORM", true, -1},
    {"h1", "H1", true, H1},             {"h2", "H2", true, H2},
    {"h3", "H3", true, H3},             {"h4", "H4", true, H4},
    {"h5", "H5", true, H5},             {"h6", "H6", true, H6},
    {"hr", "HR", false, -1},            {"isindex", "ISINDEX", false, -1},
    {"menu", "MENU", true, -1},         {"noframes", "NOFRAMES", true, -1},
    {"noscript", "NOSCRIPT", true, -1}, {"ol", "OL", true, -1},
    {"p", "P", true, -1},               {"pre", "PRE", true, -1},
    {"table", "TABLE", true, -1},       {"ul", "UL", true, -1},
    {"dd", "DD", true, -1},             {"dt", "DT", true, -1},
    {"frameset", "FRAMESET", true, -1}, {"li", "LI", true, -1},
    {"tbody", "TBODY", true, -1},       {"td", "TD", true, -1},
    {"tfoot", "TFOOT", true, -1},       {"th", "TH", true, -1},
    {"thead", "THEAD", true, -1},       {"tr", "TR", true, -1},
    {"script", "SCRIPT", false, -1},
};
constexpr int kTagCount = static_cast<int>(sizeof(kBlockTags) / sizeof(kBlockTags[0]));
// The script tag must stay last in the table, since its index is taken as kTagCount - 1.
constexpr int kScriptTag = kTagCount - 1;
// Each table tag gets its own close kind, kCloseBlockTag0 + index, and all of them must fit below
// kCloseKinds.
static_assert(kCloseBlockTag0 + kTagCount <= kCloseKinds);

// The text a closing tag is sought in, read as it is (without soft ends).
struct PlainText {
    const unsigned char *in;
    std::int32_t len;
};

// Spnl over the text as it is.
std::int32_t skipSpnl(PlainText t, std::int32_t p)
{
    // Works as Spnl does on the bare text: spaces and tabs, at most one line end (CR LF counts as
    // one), then spaces and tabs.
    while (p < t.len && (t.in[p] == ' ' || t.in[p] == '\t'))
        ++p;
    if (p < t.len && (t.in[p] == '\n' || t.in[p] == '\r')) {
        if (t.in[p++] == '\r' && p < t.len && t.in[p] == '\n')
            ++p;
        while (p < t.len && (t.in[p] == ' ' || t.in[p] == '\t'))
            ++p;
    }
    return p;
}

bool wordAt(PlainText t, std::int32_t p, const char *word)
{
    const std::size_t n = std::strlen(word);
    // The length test comes first, so memcmp never reads past the end of the text.
    return static_cast<std::size_t>(t.len - p) >= n && std::memcmp(t.in + p, word, n) == 0;
}

// Whether CloseTag(tag) would match at q, read without soft ends.
bool closeTagAt(PlainText t, std::int32_t q, const BlockTag &tag)
{
    // Spnl is allowed after '<' and after the name, but not between '/' and the name, so "< /div
    // >" matches and "</ div>" does not, as in CloseTag.
    if (t.in[q] != '<')
        return false;
    std::int32_t p = skipSpnl(t, q + 1);
    if (p >= t.len || t.in[p] != '/')
        return false;
    ++p;
    if (wordAt(t, p, tag.lower))
        p += static_cast<std::int32_t>(std::strlen(tag.lower));
    else if (wordAt(t, p, tag.upper))
        p += static_cast<std::int32_t>(std::strlen(tag.upper));
    else
        return false;
    p = skipSpnl(t, p);
    return p < t.len && t.in[p] == '>';
}

bool noCloseTagAhead(Ctx &c, int kind, const BlockTag &tag)
{
    // closeTagAt is the test that noCloseAhead is given for this tag's close kind.
    return noCloseAhead(c, kind, [&c, &tag](std::int32_t q) { return closeTagAt({c.in, c.len}, q, tag); });
}

bool TagName(Ctx &c, const BlockTag &tag)
{
    // The lowercase name is tried first, then the uppercase one.
    return c.str(tag.lower) || c.str(tag.upper);
}

// "<" Spnl name Spnl HtmlAttribute* ">"
bool OpenTag(Ctx &c, const BlockTag &tag)
{
    return seq(c, [&] {
        if (!c.ch('<'))
            return false;
        Spnl(c);
        if (!TagName(c, tag))
            return false;
        Spnl(c);
        star(c, HtmlAttribute);
        return c.ch('>');
    });
}

// "<" Spnl "/" name Spnl ">"
bool CloseTag(Ctx &c, const BlockTag &tag)
{
    return seq(c, [&] {
        if (!c.ch('<'))
            return false;
        Spnl(c);
        if (!c.ch('/') || !TagName(c, tag))
            return false;
        Spnl(c);
        return c.ch('>');
    });
}

// Declared ahead since TagElementBody calls it for nested elements of the same tag.
bool TagElement(Ctx &c, int index);

bool TagElementBody(Ctx &c, int index)
{
    const BlockTag &tag = kBlockTags[index];
    // Heading tags get one slot for a mark, so the heading element can be added from it
    // afterwards.
    const bool heading = tag.headingType >= 0;
    Rule r(c, heading ? 1 : 0);
    if (!r.ok)
        return r.fail();
    if (heading) {
        if (!Mark(c))
            return r.fail();
        r.set(0);
    }
    if (!OpenTag(c, tag))
        return r.fail();
    // One step of the body: a nested element of the same tag, matched whole, or any one character
    // that does not start the closing tag. When no closing tag lies ahead, a non-heading element
    // stops at once.
    const auto step = [index, heading](Ctx &c) {
        if (c.pos < c.len && noCloseTagAhead(c, kCloseBlockTag0 + index, kBlockTags[index])) {
            if (!heading)
                return false;
            // A heading's loop marks each position it passes, and its closing tag is sought
            // where the loop stops: it goes to the end of the text in one step, where the
            // next step and the closing tag fail as after the whole walk.
            c.readThrough(c.len - 1);
            c.pos = c.len;
            return true;
        }
        if (TagElement(c, index))
            return true;
        return !ahead(c, [index](Ctx &c) { return CloseTag(c, kBlockTags[index]); }) && c.any();
    };
    // For headings the capture surrounds the closing tag, which the action reads together with the
    // mark in slot 0.
    const auto final = [index, heading](Ctx &c) {
        if (heading)
            c.begin();
        if (!CloseTag(c, kBlockTags[index]))
            return false;
        if (heading)
            c.end();
        return true;
    };
    // memoTail runs step repeatedly and then final, under a key of its own for each tag.
    if (!memoTail(c, kMemoHtmlBlockTagTail + static_cast<std::uint32_t>(index), step, final))
        return r.fail();
    if (heading)
        c.act(actAddFromSlot, packSlot(1, 0, tag.headingType));
    return r.done();
}

// The element of one block tag, with same-tag elements nested inside matched whole.
bool TagElement(Ctx &c, int index)
{
    if (kBlockTags[index].headingType >= 0) {
        // What the position marker at its start does when no tag follows.
        if (!c.avail() || c.cur() != '<') {
            c.begin();
            c.end();
            return false;
        }
    } else if (!c.peek('<')) {
        return false;
    }
    // Memoized per tag, so nested elements reached again from the same position are not parsed
    // twice.
    return memoized(c, kMemoHtmlBlockTag + static_cast<std::uint32_t>(index),
                    [index](Ctx &c) { return TagElementBody(c, index); });
}

bool HtmlBlockInTags(Ctx &c)
{
    for (int i = 0; i < kTagCount; ++i) {
        // Tags with only a self-closing form are skipped; script is handled last by
        // HtmlBlockScript.
        if (!kBlockTags[i].rulePair)
            continue;
        if (TagElement(c, i))
            return true;
    }
    return HtmlBlockScript(c);
}

bool HtmlBlockSelfClosing(Ctx &c)
{
    return seq(c, [&] {
        if (!c.ch('<'))
            return false;
        Spnl(c);
        bool named = false;
        // Every lowercase name is tried before any uppercase one, and the first name that matches
        // as a prefix is taken; the form must end in "/>", with optional Spnl between the two, as
        // in "<hr />".
        for (int i = 0; i < kTagCount && !named; ++i)
            named = c.str(kBlockTags[i].lower);
        for (int i = 0; i < kTagCount && !named; ++i)
            named = c.str(kBlockTags[i].upper);
        if (!named)
            return false;
        Spnl(c);
        star(c, HtmlAttribute);
        if (!c.ch('/'))
            return false;
        Spnl(c);
        return c.ch('>');
    });
}

// Kept outside the table: style has its own close kind and its own rule.
const BlockTag kStyleTag = {"style", "STYLE", true, -1};

bool InStyleTags(Ctx &c)
{
    return seq(c, [&] {
        if (!OpenTag(c, kStyleTag))
            return false;
        return memoTail(
            c, kMemoStyleTail,
            [](Ctx &c) {
                // A character is taken only while a closing style tag may still lie ahead and does
                // not start here.
                return !noCloseTagAhead(c, kCloseStyle, kStyleTag)
                    && !ahead(c, [](Ctx &c) { return CloseTag(c, kStyleTag); }) && c.any();
            },
            [](Ctx &c) { return CloseTag(c, kStyleTag); });
    });
}

} // namespace

bool HtmlBlockScript(Ctx &c)
{
    Rule r(c);
    if (!r.ok || !OpenTag(c, kBlockTags[kScriptTag]))
        return r.fail();
    // The script body is scanned like a non-heading element but without nesting, so a second
    // "<script>" inside is plain text.
    const bool closed = memoTail(
        c, kMemoScriptTail,
        [](Ctx &c) {
            return !noCloseTagAhead(c, kCloseBlockTag0 + kScriptTag, kBlockTags[kScriptTag])
                && !ahead(c, [](Ctx &c) { return CloseTag(c, kBlockTags[kScriptTag]); }) && c.any();
        },
        [](Ctx &c) { return CloseTag(c, kBlockTags[kScriptTag]); });
    if (!closed)
        return r.fail();
    return r.done();
}

bool HtmlBlock(Ctx &c)
{
    Rule r(c, 1);
    if (!r.ok || !Mark(c))
        return r.fail();
    r.set(0);
    // The capture covers the element only; at least one blank line must follow outside it.
    c.begin();
    if (!(HtmlBlockInTags(c) || HtmlComment(c) || HtmlBlockSelfClosing(c)))
        return r.fail();
    c.end();
    if (!plus(c, BlankLine))
        return r.fail();
    c.act(actAddFromSlot, packSlot(1, 0, HTMLBLOCK));
    return r.done();
}

bool StyleBlock(Ctx &c)
{
    Rule r(c, 1);
    if (!r.ok || !Mark(c))
        return r.fail();
    r.set(0);
    c.begin();
    if (!InStyleTags(c))
        return r.fail();
    c.end();
    // Unlike HtmlBlock, blank lines after a style block are optional.
    star(c, BlankLine);
    c.act(actAddFromSlot, packSlot(1, 0, HTMLBLOCK));
    return r.done();
}

// Gives a bitmask of the closing kinds whose text starts at q; "</div>" at q sets bit
// kCloseBlockTag0 + 4, since div is the fifth tag in the table.
std::uint64_t closingTextsAt(const std::string &text, std::size_t q)
{
    const PlainText t{reinterpret_cast<const unsigned char *>(text.data()), static_cast<std::int32_t>(text.size())};
    const auto at = static_cast<std::int32_t>(q);
    std::uint64_t kinds = 0;
    if (commentCloseAt(t.in, t.len, at))
        kinds |= std::uint64_t{1} << kCloseComment;
    // Only the comment close can be set where q does not hold '<', since every tag close starts
    // with '<'.
    if (t.in[at] != '<')
        return kinds;
    // A "</style>" check sets kCloseStyle; the loop then tests every table tag, so a single
    // position can set more than one bit.
    if (closeTagAt(t, at, kStyleTag))
        kinds |= std::uint64_t{1} << kCloseStyle;
    for (int i = 0; i < kTagCount; ++i) {
        if (closeTagAt(t, at, kBlockTags[i]))
            kinds |= std::uint64_t{1} << (kCloseBlockTag0 + i);
    }
    return kinds;
}

} // namespace penwick::mdh
