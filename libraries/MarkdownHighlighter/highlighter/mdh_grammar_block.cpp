// Block grammar: start rules, whitespace and lines, paragraphs, headings,
// rules, indented code, block quotes, lists, reference and note definitions.
#include "mdh_definitions.h"
#include "mdh_grammar_actions.h"

#include <utility>

namespace penwick::mdh {

// ---------------------------------------------------------------------------
// Whitespace and lines.

bool Spnl(Ctx &c)
{
    // Spaces, then at most one line end with the spaces after it, so a second line end in a row is
    // never crossed; the rule succeeds either way.
    Sp(c);
    seq(c, [&] { return Newline(c) && Sp(c); });
    return true;
}

// Optional spaces and then a line end; a line holding any other character fails.
bool BlankLine(Ctx &c)
{
    return seq(c, [&] {
        Sp(c);
        return Newline(c);
    });
}

bool Nonspacechar(Ctx &c)
{
    if (ahead(c, Spacechar) || ahead(c, Newline))
        return false;
    return c.any();
}

// Tried longest first, so up to three spaces are taken, and the final true makes the rule
// optional; a fourth space is left for Indent, so "    x" is not matched as unindented text.
static bool NonindentSpace(Ctx &c)
{
    return c.str("   ") || c.str("  ") || c.str(" ") || true;
}

static bool Indent(Ctx &c)
{
    // One tab, or exactly four spaces.
    return c.ch('\t') || c.str("    ");
}

bool EndOfInput(Ctx &c)
{
    return !c.avail();
}

// Opens and closes the capture at the same place, giving an empty span at the current position for
// the action to run over; it fails at end of input. Callers follow it with r.set(0), so slot 0
// holds what the action gives.
bool Mark(Ctx &c)
{
    c.begin();
    c.end();
    if (!c.avail())
        return false;
    c.act(actNoTypeOverCapture);
    return true;
}

// A line through its line end, or the rest of the input. With `value` its
// span becomes the result value; rules that use only the capture (or nothing)
// leave it out, which saves an element per line.
static bool RawLineOf(Ctx &c, bool value)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    c.begin();
    for (;;) {
        // Up to the next soft end the line is scanned without a call per character.
        const std::int32_t stop = c.readable();
        std::int32_t j = c.pos;
        while (j < stop && c.in[j] != '\n' && c.in[j] != '\r')
            ++j;
        if (j < stop) {
            c.readThrough(j);
            c.pos = j;
            break;
        }
        if (j > c.pos) {
            c.readThrough(j - 1);
            c.pos = j;
        }
        // At the soft end, peek and any() read one character the ordinary way and the fast scan
        // then resumes; a line end there ends the loop, and so does a failing any().
        if (c.peek('\r') || c.peek('\n'))
            break;
        if (!c.any())
            break;
    }
    // With a line end present, the capture runs from the line's start through the line end, so
    // "ab\r\n" captures all four bytes.
    if (Newline(c)) {
        c.end();
        if (value)
            c.act(actRawSpanOverCapture);
        return r.done();
    }
    // No line end follows, so the rule restarts at the line's start and takes everything to the
    // end of input, which must hold at least one character; "abc" with nothing after it captures
    // "abc".
    r.back();
    c.begin();
    if (!c.any())
        return r.fail();
    while (c.any()) {
    }
    c.end();
    if (!EndOfInput(c))
        return r.fail();
    if (value)
        c.act(actRawSpanOverCapture);
    return r.done();
}

bool RawLine(Ctx &c)
{
    return RawLineOf(c, true);
}

// Shares RawLineOf's span; actLine runs only when RawLineOf pushed that span as the value.
static bool LineOf(Ctx &c, bool value)
{
    Rule r(c);
    if (!r.ok || !RawLineOf(c, value))
        return r.fail();
    if (value)
        c.act(actLine);
    return r.done();
}

bool Line(Ctx &c)
{
    return LineOf(c, true);
}

// A line whose span no action reads.
static bool PlainLine(Ctx &c)
{
    return LineOf(c, false);
}

static bool IndentedLine(Ctx &c)
{
    return seq(c, [&] { return Indent(c) && PlainLine(c); });
}

static bool NonblankIndentedLine(Ctx &c)
{
    // The blank-line test comes first, so a line of four spaces and a line end is not taken as
    // code.
    return !ahead(c, BlankLine) && IndentedLine(c);
}

// Its callers read the capture of the line, never its value.
static bool OptionallyIndentedLine(Ctx &c)
{
    return seq(c, [&] {
        // The indent is optional; a line with or without it matches the same way.
        Indent(c);
        return PlainLine(c);
    });
}

// Consumes nothing and fails only at end of input; its actNull action gives the value that callers
// keep in slot 0 and add to with later cons actions.
static bool StartList(Ctx &c)
{
    Rule r(c);
    if (!r.ok || !c.avail())
        return r.fail();
    c.act(actNull);
    return r.done();
}

// ---------------------------------------------------------------------------
// Blocks.

static bool HorizontalRuleChars(Ctx &c, unsigned char x)
{
    // Three of the same character with optional spaces between, then any more, as in "* * *" or
    // "-----"; characters may not be mixed.
    return seq(c, [&] {
        if (!c.ch(x) || !Sp(c) || !c.ch(x) || !Sp(c) || !c.ch(x))
            return false;
        star(c, [&](Ctx &) { return Sp(c) && c.ch(x); });
        return true;
    });
}

static bool HorizontalRule(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    // The capture starts before the leading spaces and ends after the line end, so the HRULE span
    // covers the indent and the line end but not the blank lines that follow.
    c.begin();
    NonindentSpace(c);
    if (!(HorizontalRuleChars(c, '*') || HorizontalRuleChars(c, '-') || HorizontalRuleChars(c, '_')))
        return r.fail();
    Sp(c);
    if (!Newline(c))
        return r.fail();
    c.end();
    // At least one blank line must follow, so "---" followed directly by a text line is not
    // matched here.
    if (!plus(c, BlankLine))
        return r.fail();
    c.act(actAddOverCapture, HRULE);
    return r.done();
}

static bool SetextBottom(Ctx &c, unsigned char x)
{
    // Three or more underline characters and then a line end directly; trailing spaces make the
    // line fail.
    return seq(c, [&] {
        if (!c.ch(x) || !c.ch(x) || !c.ch(x))
            return false;
        while (c.ch(x)) {
        }
        return Newline(c);
    });
}

static bool SetextHeadingN(Ctx &c, unsigned char x, int type)
{
    Rule r(c, 1);
    if (!r.ok)
        return r.fail();
    // The lookahead checks that the next line is an underline before any inline parsing is done;
    // without it, every text line would be parsed inline and then thrown away.
    if (!ahead(c, [&](Ctx &) { return RawLine(c) && SetextBottom(c, x); }))
        return r.fail();
    if (!Mark(c))
        return r.fail();
    r.set(0);
    // The heading text is inlines up to the end of the first line.
    if (!plus(c, [&](Ctx &) { return !ahead(c, Endline) && Inline(c); }))
        return r.fail();
    Sp(c);
    if (!Newline(c))
        return r.fail();
    // The capture is the underline, which the action receives together with the mark in slot 0 and
    // the heading type.
    c.begin();
    if (!SetextBottom(c, x))
        return r.fail();
    c.end();
    c.act(actAddFromSlot, packSlot(1, 0, type));
    return r.done();
}

static bool SetextHeading(Ctx &c)
{
    // '=' gives H1 and '-' gives H2; in Block, HorizontalRule is tried first, so a bare "---" line
    // with nothing above it is a rule.
    return SetextHeadingN(c, '=', H1) || SetextHeadingN(c, '-', H2);
}

bool AtxStart(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    c.begin();
    // Tried longest first, so "###" takes three marks; "#######" takes six and leaves one '#' for
    // the heading text.
    if (!(c.str("######") || c.str("#####") || c.str("####") || c.str("###") || c.str("##") || c.ch('#')))
        return r.fail();
    c.end();
    c.act(actAtxStart);
    return r.done();
}

static bool AtxInline(Ctx &c)
{
    if (ahead(c, Newline))
        return false;
    // Stops before a closing run of '#' that ends the line, so in "## Title ##" the text ends
    // after "Title".
    if (ahead(c, [](Ctx &c) {
            Sp(c);
            while (c.ch('#')) {
            }
            Sp(c);
            return Newline(c);
        }))
        return false;
    return Inline(c);
}

static bool AtxHeading(Ctx &c)
{
    Rule r(c, 1);
    if (!r.ok || !AtxStart(c))
        return r.fail();
    // Slot 0 now holds what actAtxStart gave for the marks; the action reads the type from there
    // rather than from a constant.
    r.set(0);
    Sp(c);
    if (!plus(c, AtxInline))
        return r.fail();
    Sp(c);
    while (c.ch('#')) {
    }
    Sp(c);
    // The capture here is only the line end.
    c.begin();
    if (!Newline(c))
        return r.fail();
    c.end();
    c.act(actAddFromSlotType, packSlot(1, 0, 0));
    return r.done();
}

static bool Heading(Ctx &c)
{
    return SetextHeading(c) || AtxHeading(c);
}

static bool VerbatimChunk(Ctx &c)
{
    // Blank lines count only when more indented lines follow them; otherwise the chunk fails and
    // those blank lines stay outside the verbatim capture.
    return seq(c, [&] {
        star(c, BlankLine);
        return plus(c, NonblankIndentedLine);
    });
}

static bool Verbatim(Ctx &c)
{
    Rule r(c, 1);
    if (!r.ok || !Mark(c))
        return r.fail();
    r.set(0);
    // The capture spans all chunks, from the first indented line to the last.
    c.begin();
    if (!plus(c, VerbatimChunk))
        return r.fail();
    c.end();
    c.act(actAddFromSlot, packSlot(1, 0, VERBATIM));
    return r.done();
}

static bool RawNoteBlock(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    // Non-blank lines, indented or not, and then any blank lines.
    if (!plus(c, [](Ctx &c) { return !ahead(c, BlankLine) && OptionallyIndentedLine(c); }))
        return r.fail();
    star(c, BlankLine);
    return r.done();
}

static bool Note(Ctx &c)
{
    Rule r(c);
    // Fails at once when notes are off, so a note definition is then parsed by the later
    // alternatives in Block.
    if (!r.ok || !c.notes())
        return r.fail();
    NonindentSpace(c);
    if (!RawNoteReference(c) || !c.ch(':'))
        return r.fail();
    Sp(c);
    if (!RawNoteBlock(c))
        return r.fail();
    // A further block belongs to the note only if it starts indented; the lookahead leaves the
    // indent for OptionallyIndentedLine to take.
    star(c, [](Ctx &c) { return ahead(c, Indent) && RawNoteBlock(c); });
    return r.done();
}

static bool RefSrc(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    c.begin();
    if (!plus(c, Nonspacechar))
        return r.fail();
    c.end();
    c.act(actRefSrc);
    return r.done();
}

// Spnl open (!(open-close Sp Newline / Newline) any)* close
static bool RefTitleQuoted(Ctx &c, unsigned char open, unsigned char close)
{
    return seq(c, [&] {
        Spnl(c);
        if (!c.ch(open))
            return false;
        star(c, [&](Ctx &) {
            // A close quote ends the title only where the line ends after it. With single quotes,
            // 'Joe's' runs on past the inner quote, which "s" follows, and stops at the last one,
            // which a line end follows.
            const bool stop = ahead(c, [&](Ctx &) {
                return seq(c, [&] {
                    if (!c.ch(close))
                        return false;
                    Sp(c);
                    return Newline(c);
                }) || Newline(c);
            });
            return !stop && c.any();
        });
        // A line end reached before a qualifying close quote makes the title fail, and seq leaves
        // the text unread.
        return c.ch(close);
    });
}

static bool RefTitle(Ctx &c)
{
    // Each quoting style is tried in turn, and the final true makes the title optional.
    return RefTitleQuoted(c, '\'', '\'') || RefTitleQuoted(c, '"', '"') || RefTitleQuoted(c, '(', ')') || true;
}

static bool Reference(Ctx &c)
{
    // Three slots: 0 for the mark, 1 for the label and 2 for the source.
    Rule r(c, 3);
    if (!r.ok || !Mark(c))
        return r.fail();
    r.set(0);
    c.begin();
    NonindentSpace(c);
    // An empty label "[]" is rejected before Label is tried.
    if (ahead(c, [](Ctx &c) { return c.str("[]"); }))
        return r.fail();
    if (!Label(c))
        return r.fail();
    r.set(1);
    if (!c.ch(':'))
        return r.fail();
    Spnl(c);
    if (!RefSrc(c))
        return r.fail();
    r.set(2);
    RefTitle(c);
    // The capture ends before the blank lines, which must follow (at least one).
    c.end();
    if (!plus(c, BlankLine))
        return r.fail();
    c.act(actReference);
    return r.done();
}

// ---------------------------------------------------------------------------
// Block quotes.

static bool BlockQuoteRaw(Ctx &c)
{
    Rule r(c, 1);
    if (!r.ok || !StartList(c))
        return r.fail();
    r.set(0);
    // Each '>' line puts the marker (and one optional space) as a BLOCKQUOTE element and conses
    // the line into slot 0; lines without '>' that follow are consed as part of the quote until a
    // blank line or a new '>' line.
    const bool found = plus(c, [](Ctx &c) {
        c.begin();
        if (!c.ch('>'))
            return false;
        c.ch(' ');
        c.end();
        c.act(actAddOverCapture, BLOCKQUOTE);
        if (!Line(c))
            return false;
        c.act(actConsYY, packSlot(1, 0));
        star(c, [](Ctx &c) {
            if (c.peek('>') || ahead(c, BlankLine) || !Line(c))
                return false;
            c.act(actConsYY, packSlot(1, 0));
            return true;
        });
        // Blank lines after a quoted run are consed with actConsEtext, so the list keeps the
        // separation between runs.
        star(c, [](Ctx &c) {
            c.begin();
            if (!BlankLine(c))
                return false;
            c.end();
            c.act(actConsEtext, packSlot(1, 0, 1));
            return true;
        });
        return true;
    });
    if (!found)
        return r.fail();
    c.act(actYYFromSlot, packSlot(1, 0));
    return r.done();
}

static bool BlockQuote(Ctx &c)
{
    Rule r(c, 1);
    if (!r.ok || !BlockQuoteRaw(c))
        return r.fail();
    r.set(0);
    c.act(actAddRawSpanList, packSlot(1, 0));
    return r.done();
}

// ---------------------------------------------------------------------------
// Lists.

static bool Bullet(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    // "* * *" is a rule, so it is not read as a bullet.
    if (ahead(c, HorizontalRule))
        return r.fail();
    NonindentSpace(c);
    c.begin();
    // The capture holds only the marker character, not the indent before it or the spaces after
    // it.
    if (!(c.ch('+') || c.ch('*') || c.ch('-')))
        return r.fail();
    c.end();
    if (!plus(c, Spacechar))
        return r.fail();
    c.act(actAddOverCapture, LIST_BULLET);
    return r.done();
}

static bool Enumerator(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    NonindentSpace(c);
    c.begin();
    // The digit test runs before any(), so only 0 to 9 are consumed; "12. x" captures "12.".
    if (!plus(c, [](Ctx &c) { return c.avail() && c.cur() >= '0' && c.cur() <= '9' && c.any(); }))
        return r.fail();
    if (!c.ch('.'))
        return r.fail();
    c.end();
    if (!plus(c, Spacechar))
        return r.fail();
    c.act(actAddOverCapture, LIST_ENUMERATOR);
    return r.done();
}

static bool BulletOrEnumerator(Ctx &c)
{
    return Bullet(c) || Enumerator(c);
}

static bool ListBlockLine(Ctx &c)
{
    return seq(c, [&] {
        // A line continues the block unless it is blank, starts an item marker (after an optional
        // indent), or is a rule.
        if (ahead(c, BlankLine))
            return false;
        if (ahead(c, [](Ctx &c) {
                Indent(c);
                return BulletOrEnumerator(c);
            }))
            return false;
        if (ahead(c, HorizontalRule))
            return false;
        return OptionallyIndentedLine(c);
    });
}

static bool ListBlock(Ctx &c)
{
    Rule r(c, 1);
    if (!r.ok || !StartList(c))
        return r.fail();
    r.set(0);
    if (ahead(c, BlankLine) || !Line(c))
        return r.fail();
    c.act(actConsYY, packSlot(1, 0));
    star(c, [](Ctx &c) {
        if (!ListBlockLine(c))
            return false;
        // The capture is the line just read through PlainLine, which pushed no value, so its raw
        // span is consed.
        c.act(actConsRawOverCapture, packSlot(1, 0));
        return true;
    });
    c.act(actYYFromSlot, packSlot(1, 0));
    return r.done();
}

static bool ListContinuationBlock(Ctx &c)
{
    Rule r(c, 1);
    if (!r.ok || !StartList(c))
        return r.fail();
    r.set(0);
    // Leading blank lines are captured and consed before the indented blocks.
    c.begin();
    star(c, BlankLine);
    c.end();
    c.act(actConsRawOrSeparator, packSlot(1, 0));
    if (!plus(c, [](Ctx &c) {
            if (!Indent(c) || !ListBlock(c))
                return false;
            c.act(actConsYY, packSlot(1, 0));
            return true;
        }))
        return r.fail();
    c.act(actYYFromSlot, packSlot(1, 0));
    return r.done();
}

// The marker and first block that every list item starts with, consed into slot 0.
static bool ListItemFirstBlock(Ctx &c, Rule &r)
{
    if (!BulletOrEnumerator(c) || !StartList(c))
        return false;
    r.set(0);
    if (!ListBlock(c))
        return false;
    c.act(actConsYY, packSlot(1, 0));
    return true;
}

static bool ListItem(Ctx &c)
{
    Rule r(c, 1);
    if (!r.ok || !ListItemFirstBlock(c, r))
        return r.fail();
    star(c, [](Ctx &c) {
        if (!ListContinuationBlock(c))
            return false;
        c.act(actConsYY, packSlot(1, 0));
        return true;
    });
    c.act(actYYFromSlot, packSlot(1, 0));
    return r.done();
}

static bool ListItemTight(Ctx &c)
{
    Rule r(c, 1);
    if (!r.ok || !ListItemFirstBlock(c, r))
        return r.fail();
    star(c, [](Ctx &c) {
        // A tight item takes continuation blocks only when no blank line precedes them.
        if (ahead(c, BlankLine) || !ListContinuationBlock(c))
            return false;
        c.act(actConsYY, packSlot(1, 0));
        return true;
    });
    // If a continuation block still follows, blank lines separate it, so the item is not tight and
    // the rule fails.
    if (ahead(c, ListContinuationBlock))
        return r.fail();
    c.act(actYYFromSlot, packSlot(1, 0));
    return r.done();
}

static bool ListTight(Ctx &c)
{
    Rule r(c, 1);
    if (!r.ok || !StartList(c))
        return r.fail();
    r.set(0);
    if (!plus(c, [](Ctx &c) {
            if (!ListItemTight(c))
                return false;
            c.act(actHoldYY, packSlot(1, 0));
            return true;
        }))
        return r.fail();
    star(c, BlankLine);
    // Another marker after the blank lines means items are separated by blank lines, so the tight
    // parse fails and ListMarkedBy falls back to ListLoose.
    if (ahead(c, BulletOrEnumerator))
        return r.fail();
    c.act(actAddListItems, packSlot(1, 0));
    return r.done();
}

static bool ListLoose(Ctx &c)
{
    Rule r(c, 2);
    if (!r.ok || !StartList(c))
        return r.fail();
    r.set(0);
    if (!plus(c, [&](Ctx &c) {
            if (!ListItem(c))
                return false;
            // Slot 1 holds the item just parsed; its trailing blank lines are consed onto it and
            // the result is moved into slot 0.
            r.set(1);
            star(c, BlankLine);
            c.act(actConsEtext, packSlot(2, 1, 2));
            c.act(actHoldSlot, packSlot(2, 0, 1));
            return true;
        }))
        return r.fail();
    c.act(actAddListItems, packSlot(2, 0));
    return r.done();
}

// A tight list, else a loose one, where `marker` (a bullet or an enumerator) starts it.
static bool ListMarkedBy(Ctx &c, bool (*marker)(Ctx &))
{
    Rule r(c);
    // The lookahead picks the kind of list: bullets and enumerators are never mixed in one call.
    if (!r.ok || !ahead(c, marker))
        return r.fail();
    if (ListTight(c))
        return r.done();
    // The failed tight parse is rewound to the start before the loose one.
    r.back();
    if (ListLoose(c))
        return r.done();
    return r.fail();
}

static bool BulletList(Ctx &c)
{
    return ListMarkedBy(c, Bullet);
}

static bool OrderedList(Ctx &c)
{
    return ListMarkedBy(c, Enumerator);
}

// ---------------------------------------------------------------------------
// Paragraphs and the start rules.

static bool Para(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    NonindentSpace(c);
    // A paragraph needs at least one blank line after it; Plain, which does not, is the last
    // fallback.
    if (!Inlines(c) || !plus(c, BlankLine))
        return r.fail();
    return r.done();
}

static bool Plain(Ctx &c)
{
    Rule r(c);
    if (!r.ok || !Inlines(c))
        return r.fail();
    return r.done();
}

static bool Block(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    star(c, BlankLine);
    // The position and queue length are saved so each failed alternative's position and queued
    // actions can be dropped by restore.
    const std::int32_t p = c.pos;
    const std::size_t n = c.q.size();
    // Order matters: HorizontalRule precedes the lists so "* * *" is a rule, Heading precedes Para
    // so an underlined line is a heading, and Para precedes Plain.
    static bool (*const alternatives[])(Ctx &) = {
        BlockQuote, Verbatim, Note, Reference, HorizontalRule, Heading, OrderedList,
        BulletList, HtmlBlock, StyleBlock, Para, Plain,
    };
    for (auto alt : alternatives) {
        if (alt(c))
            return r.done();
        c.restore(p, n);
        // After an abort, no further alternative is tried.
        if (c.ps.aborted)
            break;
    }
    return r.fail();
}

// Notes where a top-level block starts, ends and how far its parse read; true
// when the rest of the text was parsed the same way before.
static bool keepBlock(Ctx &c, BlockWindow &w, std::int32_t start)
{
    // closesNotFound is read and reset to zero, so each entry holds only the count gathered during
    // its own block.
    w.parsed.push_back({std::uint32_t(start), std::uint32_t(c.pos), std::uint32_t(std::max(c.limit, c.pos)),
                        std::exchange(c.closesNotFound, 0)});
    if (!w.earlier || c.pos < w.lineUpFrom)
        return false;
    // delta shifts the position into the earlier text: with delta 5, position 120 is looked up as
    // 115. lower_bound needs the earlier blocks sorted by start.
    const std::int64_t before = c.pos - w.delta;
    const auto found = std::lower_bound(w.earlier->begin(), w.earlier->end(), before,
                                        [](const mdh_block &b, std::int64_t at) { return b.start < at; });
    // Only an exact block start lines up; a position inside an earlier block does not.
    if (found == w.earlier->end() || found->start != before)
        return false;
    w.linedUpWith = std::size_t(found - w.earlier->begin());
    return true;
}

// (block)*, running the actions of each top-level block as soon as it is done.
template <class F> static void committedStar(Ctx &c, F block, BlockWindow *window = nullptr)
{
    for (;;) {
        const std::int32_t p = c.pos;
        // A block that consumed nothing ends the loop, which would otherwise repeat forever.
        if (!seq(c, [&] { return block(c); }) || c.pos == p)
            break;
        // Each block's actions run here, before the next block is parsed.
        c.commit();
        // Cancellation is checked once per block, and sets aborted so Block stops trying
        // alternatives.
        if (c.ps.cancelled && (*c.ps.cancelled)()) {
            c.ps.aborted = true;
            break;
        }
        if (window && keepBlock(c, *window, p))
            break;
    }
}

bool ruleDocument(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    BlockWindow *window = std::exchange(c.ps.window, nullptr); // nested passes keep no blocks
    committedStar(c, Block, window);
    return r.done();
}

static bool SkipBlock(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    // Non-blank lines and the blank lines after them; failing that, blank lines alone. Either way
    // the text is passed over without producing a value.
    if (plus(c, [](Ctx &c) { return !ahead(c, BlankLine) && RawLineOf(c, false); })) {
        star(c, BlankLine);
        return r.done();
    }
    r.back();
    if (plus(c, BlankLine))
        return r.done();
    return r.fail();
}

bool ruleReferenceStart(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    // Only reference definitions produce results; every other block is skipped whole, so a
    // reference can be found without a full parse.
    committedStar(c, [](Ctx &c) { return Reference(c) || SkipBlock(c); });
    return r.done();
}

} // namespace penwick::mdh
