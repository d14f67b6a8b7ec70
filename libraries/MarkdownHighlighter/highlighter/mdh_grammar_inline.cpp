// Inline grammar: text runs, line ends, emphasis, code spans, links, images,
// automatic links, notes, raw HTML and entities.
#include "mdh_definitions.h"
#include "mdh_grammar_actions.h"

#include <array>

namespace penwick::mdh {

namespace {

using CharSet = std::array<bool, 256>;

// Builds a 256-entry membership table from the listed bytes plus, on request, the ASCII digits,
// the ASCII letters and every byte from 0x80 up. For example, kHexDigits marks "A" to "F", "a" to
// "f" and "0" to "9", 22 entries in all.
CharSet makeSet(const char *chars, bool digits = false, bool letters = false, bool high = false)
{
    CharSet s{};
    for (const char *p = chars; *p; ++p)
        s[static_cast<unsigned char>(*p)] = true;
    for (int b = 0; b < 256; ++b) {
        if (digits && b >= '0' && b <= '9')
            s[b] = true;
        if (letters && ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')))
            s[b] = true;
        if (high && b >= 0x80)
            s[b] = true;
    }
    return s;
}

// Bytes that can begin an inline construct other than a text run. NormalChar, skipNormalChars and
// SpecialChar all consult this table or kSpecialNotes, so a byte added here also ends every text
// run.
const CharSet kSpecial = makeSet("*_`&[]()<!#\\'\"");
// The same set with "^" added. It is used instead whenever c.notes() is on, so that "^[" can start
// an inline note.
const CharSet kSpecialNotes = makeSet("*_`&[]()<!#\\'\"^");
const CharSet kStar = makeSet("*");
const CharSet kDigits = makeSet("", true);
const CharSet kLetters = makeSet("", false, true);
// Also accepts every byte from 0x80 up. The parser strips UTF-8 continuation bytes before the
// grammar runs, so a non-ASCII character arrives as its lead byte alone and counts as alphanumeric
// here, though not in kAlphanumericAscii.
const CharSet kAlphanumeric = makeSet("", true, true, true);
const CharSet kAlphanumericAscii = makeSet("", true, true);
// Characters of an automatic e-mail link before the "@". The "@" itself is left out, so the run
// stops on it.
const CharSet kEmailChars = makeSet("-+_./!%~$", true, true);
// Characters a backslash can escape in EscapedChar. A backslash before any other character fails
// there and is then taken by SpecialChar.
const CharSet kEscapable = makeSet("-\\`|*_{}[]()#+.!><");
const CharSet kHexDigits = makeSet("ABCDEFabcdef", true);

// Ordered choice of single-character alternatives: `set` is every character
// of the choice, `first` those of its first alternative. A soft end of input
// fails only the first alternative; the others then read the next character.
bool oneOf(Ctx &c, const CharSet &set, const CharSet &first)
{
    // Below c.limit the character is judged on the set alone, with none of the soft-end handling
    // that follows.
    if (c.pos < c.limit) {
        if (!set[c.cur()])
            return false;
        ++c.pos;
        return true;
    }
    // The epoch is taken before avail() so that the check below can tell whether that failed call
    // moved past a soft end.
    const std::uint32_t epoch = c.epoch;
    if (c.avail()) {
        if (!set[c.cur()])
            return false;
        ++c.pos;
        return true;
    }
    // If the failed avail() left the epoch unchanged, or nothing can be read even now, the end is
    // real and every alternative fails.
    if (c.epoch == epoch || !c.avail())
        return false;
    const unsigned char x = c.cur();
    // The first alternative already failed at the soft end, so a character it would take is
    // refused. With Alphanumeric, a "7" read there fails while a "k" is taken.
    if (first[x] || !set[x])
        return false;
    ++c.pos;
    return true;
}

// A single character class: one primitive.
bool inClass(Ctx &c, const CharSet &set)
{
    // Unlike oneOf, a class with a single alternative gets no second try after a soft end.
    if (!c.avail() || !set[c.cur()])
        return false;
    ++c.pos;
    return true;
}

bool SpecialChar(Ctx &c)
{
    // "*" is the first alternative, so after a soft end a "*" is refused while any other special
    // character is still taken.
    return oneOf(c, c.notes() ? kSpecialNotes : kSpecial, kStar);
}

bool Alphanumeric(Ctx &c)
{
    // Digits form the first alternative, so per oneOf a digit right after a soft end fails while a
    // letter or high byte is taken.
    return oneOf(c, kAlphanumeric, kDigits);
}

bool NormalChar(Ctx &c)
{
    // Fast path for a character already read: any special character, space, tab or line end ends
    // the run.
    if (c.pos < c.limit) {
        const unsigned char x = c.cur();
        if ((c.notes() ? kSpecialNotes : kSpecial)[x] || x == ' ' || x == '\t' || x == '\n' || x == '\r')
            return false;
        ++c.pos;
        return true;
    }
    // At or past c.limit, the three lookahead rules make the same test with their soft-end
    // handling before any() takes the character.
    if (ahead(c, SpecialChar) || ahead(c, Spacechar) || ahead(c, Newline))
        return false;
    return c.any();
}

// Runs of ordinary characters up to the next soft end, read in one loop: what
// NormalChar would take one by one, and the character that stops it read too.
void skipNormalChars(Ctx &c)
{
    // The scan only reaches c.readable(). Whatever it takes is consumed in one step rather than
    // one NormalChar call per character.
    const std::int32_t stop = c.readable();
    const CharSet &special = c.notes() ? kSpecialNotes : kSpecial;
    std::int32_t j = c.pos;
    while (j < stop) {
        const unsigned char x = c.in[j];
        if (special[x] || x == ' ' || x == '\t' || x == '\n' || x == '\r')
            break;
        ++j;
    }
    // If the scan stopped on a refused character, that character is marked read too, because
    // NormalChar would have looked at it to refuse it. For "abc*" read from "a", j stops at 3 and
    // readThrough(3) covers the "*". If the scan ran to the readable end, marking stops at the
    // last character taken, and nothing is marked when nothing was taken.
    if (j < stop)
        c.readThrough(j);
    else if (j > c.pos)
        c.readThrough(j - 1);
    // pos lands on the refusing character, which is left for the caller to consume.
    c.pos = j;
}

bool Str(Ctx &c)
{
    Rule r(c);
    // A text run needs at least one ordinary character. The loop then alternates the fast scan
    // with NormalChar, which also handles a soft end the scan stopped at.
    if (!r.ok || !NormalChar(c))
        return r.fail();
    for (;;) {
        skipNormalChars(c);
        if (NormalChar(c))
            continue;
        // Underscores stay inside a word. In "snake_case", "c" follows the "_", so the run goes on
        // through "case". In "foo_ bar", nothing alphanumeric follows, so the sequence fails and
        // the run ends after "foo", leaving "_" to emphasis or SpecialChar.
        const bool underscores = seq(c, [&] {
            if (!c.ch('_'))
                return false;
            while (c.ch('_')) {
            }
            return ahead(c, Alphanumeric);
        });
        if (!underscores)
            break;
    }
    return r.done();
}

bool Space(Ctx &c)
{
    return plus(c, Spacechar);
}

// "xxxx" x* / Spacechar x+ &Spacechar
bool MarkerLine(Ctx &c, unsigned char x)
{
    // Only the marker, a space or a tab can start either alternative, and these characters are
    // what refusedAt is given.
    const char firsts[] = {static_cast<char>(x), ' ', '\t', 0};
    if (refusedAt(c, firsts, {1, 1, 0, false, false}))
        return false;
    Rule r(c);
    if (!r.ok)
        return r.fail();
    // First alternative: four or more markers, as in "****" or "_____".
    if (c.ch(x) && c.ch(x) && c.ch(x) && c.ch(x)) {
        while (c.ch(x)) {
        }
        return r.done();
    }
    // Back to the start for the second alternative. It takes one space or tab and one or more
    // markers, then needs a space or tab that it looks at but does not take, as in " * " or " __
    // ".
    r.back();
    if (Spacechar(c) && c.ch(x)) {
        while (c.ch(x)) {
        }
        if (ahead(c, Spacechar))
            return r.done();
    }
    return r.fail();
}

// StarLine and UlLine differ only in the marker they pass.
bool StarLine(Ctx &c) { return MarkerLine(c, '*'); }
bool UlLine(Ctx &c) { return MarkerLine(c, '_'); }

// InlineBody tries this before Strong and Emph, and EmphOpen refuses to open where a marker line
// lies ahead. As a result, "****" or " * " is taken whole as a plain item and never opens
// emphasis.
bool UlOrStarLine(Ctx &c)
{
    return UlLine(c) || StarLine(c);
}


bool NormalEndline(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    // Spaces and tabs before the line end belong to the endline.
    Sp(c);
    if (!Newline(c))
        return r.fail();
    // A line end does not join two lines when a blank line, a block-quote ">" or an ATX heading
    // start follows. The endline fails there, so Inlines stops before it.
    if (ahead(c, BlankLine) || c.peek('>') || ahead(c, AtxStart))
        return r.fail();
    // The next line is followed by a setext underline: a line starting with at least three "=" or
    // three "-" and ending in a newline. In "a\nTitle\n---\n", the line end after "a" fails, so
    // "Title" is not joined to "a".
    const bool underline = ahead(c, [](Ctx &c) {
        if (!Line(c))
            return false;
        const bool bottom = seq(c, [&] {
            if (!c.str("==="))
                return false;
            while (c.ch('=')) {
            }
            return true;
        }) || seq(c, [&] {
            if (!c.str("---"))
                return false;
            while (c.ch('-')) {
            }
            return true;
        });
        return bottom && Newline(c);
    });
    if (underline)
        return r.fail();
    return r.done();
}

bool TerminalEndline(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    Sp(c);
    // A line end with nothing after it. Endline tries this before NormalEndline, so the final line
    // end of the text needs none of NormalEndline's lookahead checks.
    if (!Newline(c) || !EndOfInput(c))
        return r.fail();
    return r.done();
}

bool LineBreak(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    // Two spaces before a joining line end make a hard break, as in "a  \nb". NormalEndline's Sp
    // then takes any further spaces, so "a    \nb" breaks as well.
    if (!c.str("  ") || !NormalEndline(c))
        return r.fail();
    return r.done();
}

} // namespace

bool Endline(Ctx &c)
{
    // Unless spaces and tabs lead to a line end, all three alternatives fail
    // once they have read them; only their bookkeeping (steps, depth reached)
    // is kept. A line break's two spaces make it try one rule more.
    if (c.depth + 3 <= kMaxDepth && !c.ps.aborted && c.ps.steps + 5 <= c.ps.stepBudget) {
        const std::int32_t stop = c.readable();
        std::int32_t j = c.pos;
        while (j < stop && (c.in[j] == ' ' || c.in[j] == '\t'))
            ++j;
        // This shortcut runs only where the full alternatives could not reach the depth limit, the
        // abort or the step budget. A line end at j, or a scan that reached c.readable(), still
        // goes to the full rules. For "ab  c" at the first space, j lands on "c" two places on;
        // the two leading spaces charge 5 steps and record depth + 3 as the deepest level.
        if (j < stop && c.in[j] != '\n' && c.in[j] != '\r') {
            c.readThrough(j);
            const bool twoSpaces = j - c.pos >= 2 && c.in[c.pos] == ' ' && c.in[c.pos + 1] == ' ';
            c.ps.steps += twoSpaces ? 5 : 4;
            const int deepest = c.depth + (twoSpaces ? 3 : 2);
            if (deepest > c.maxDepthSeen)
                c.maxDepthSeen = deepest;
            return false;
        }
    }
    Rule r(c);
    if (!r.ok)
        return r.fail();
    // The hard break is tried first, so its two spaces are not taken by an ordinary endline's Sp.
    // The end of the text comes next, and an ordinary line end last.
    if (LineBreak(c) || TerminalEndline(c) || NormalEndline(c))
        return r.done();
    return r.fail();
}

bool AlphanumericAscii(Ctx &c)
{
    // Like Alphanumeric, but without the bytes from 0x80 up.
    return oneOf(c, kAlphanumericAscii, kDigits);
}

namespace {

// ---------------------------------------------------------------------------
// Emphasis.

// Opening marker: !MarkerLine ⟦marker⟧ !Spacechar !Newline
bool EmphOpen(Ctx &c, bool (*line)(Ctx &), const char *marker)
{
    Rule r(c);
    // No emphasis opens where a marker line such as "****" or "___" lies ahead.
    if (!r.ok || ahead(c, line))
        return r.fail();
    // The capture is opened before the marker is tested, so even a failed opening leaves a capture
    // begun; noMarkerAt reproduces exactly that.
    c.begin();
    if (!c.str(marker))
        return r.fail();
    c.end();
    // An opening marker must be followed by text, so "* a" does not open emphasis.
    if (ahead(c, Spacechar) || ahead(c, Newline))
        return r.fail();
    c.act(actNoTypeOverCapture);
    return r.done();
}

bool StrongStar(Ctx &c);
bool StrongUl(Ctx &c);

// Closing marker: !Spacechar !Newline Inline [!notBefore] ⟦marker⟧ [!Alphanumeric]
bool EmphClose(Ctx &c, const char *marker, bool (*notBefore)(Ctx &), bool wordEnd)
{
    Rule r(c);
    // A closing marker cannot come straight after whitespace: the close first takes one Inline
    // that starts with neither a space nor a line end, and the marker must follow it. For this
    // reason the last "*" of "*a *" closes nothing.
    if (!r.ok || ahead(c, Spacechar) || ahead(c, Newline))
        return r.fail();
    if (!Inline(c))
        return r.fail();
    // For single markers, notBefore is the strong rule. A "*" cannot close right where a complete
    // "**...**" run starts, so those stars are left to open it.
    if (notBefore && ahead(c, notBefore))
        return r.fail();
    c.begin();
    if (!c.str(marker))
        return r.fail();
    c.end();
    // Underscores close only at a word end. In "_foo_bar_", "b" follows the middle "_", so only
    // the last one can close.
    if (wordEnd && ahead(c, Alphanumeric))
        return r.fail();
    c.act(actNoTypeOverCapture);
    return r.done();
}

// "**" closes anywhere, while "__" closes only at a word end. The single-marker closes also give
// the strong rule of their marker as notBefore.
bool StrongStarClose(Ctx &c) { return EmphClose(c, "**", nullptr, false); }
bool StrongUlClose(Ctx &c) { return EmphClose(c, "__", nullptr, true); }
bool EmphStarClose(Ctx &c) { return EmphClose(c, "*", StrongStar, false); }
bool EmphUlClose(Ctx &c) { return EmphClose(c, "_", StrongUl, true); }

// s=Open (!Close Inline)* Close → add type from s
bool EmphRun(Ctx &c, bool (*line)(Ctx &), const char *marker, bool (*close)(Ctx &), std::uint32_t tailId,
             int type)
{
    Rule r(c, 1);
    // As the grammar comment above says, memoTail repeats the step until close matches. Since
    // close itself includes an Inline, the content always holds at least one item.
    if (!r.ok || !EmphOpen(c, line, marker))
        return r.fail();
    r.set(0);
    const bool closed = memoTail(
        c, tailId, [close](Ctx &c) { return !ahead(c, close) && Inline(c); }, close);
    if (!closed)
        return r.fail();
    c.act(actAddFromSlot, packSlot(1, 0, type));
    return r.done();
}

// Each body passes its own memo id for the content loop, so runs of the two markers and the two
// strengths keep separate tails.
bool StrongStarBody(Ctx &c) { return EmphRun(c, StarLine, "**", StrongStarClose, kMemoStrongStarTail, STRONG); }
bool StrongUlBody(Ctx &c) { return EmphRun(c, UlLine, "__", StrongUlClose, kMemoStrongUlTail, STRONG); }
bool EmphStarBody(Ctx &c) { return EmphRun(c, StarLine, "*", EmphStarClose, kMemoEmphStarTail, EMPH); }
bool EmphUlBody(Ctx &c) { return EmphRun(c, UlLine, "_", EmphUlClose, kMemoEmphUlTail, EMPH); }

// What an opening marker does before it fails on a character already read
// that is not its marker: its capture opens there.
bool noMarkerAt(Ctx &c, unsigned char marker)
{
    if (c.pos < c.limit && c.cur() != marker) {
        c.begin();
        return true;
    }
    return false;
}

// A character already read that is not the marker fails at once, leaving the capture the full rule
// would have left. memoized is consulted only where the marker could start.
bool StrongStar(Ctx &c) { return !noMarkerAt(c, '*') && memoized(c, kMemoStrongStar, StrongStarBody); }
bool StrongUl(Ctx &c) { return !noMarkerAt(c, '_') && memoized(c, kMemoStrongUl, StrongUlBody); }
bool EmphStar(Ctx &c) { return !noMarkerAt(c, '*') && memoized(c, kMemoEmphStar, EmphStarBody); }
bool EmphUl(Ctx &c) { return !noMarkerAt(c, '_') && memoized(c, kMemoEmphUl, EmphUlBody); }

bool Strong(Ctx &c)
{
    return StrongStar(c) || StrongUl(c);
}

bool Emph(Ctx &c)
{
    return EmphStar(c) || EmphUl(c);
}

// ---------------------------------------------------------------------------
// Code spans.

bool Ticks(Ctx &c, int n)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    c.begin();
    for (int i = 0; i < n; ++i) {
        if (!c.ch('`'))
            return r.fail();
    }
    c.end();
    // Exactly n ticks are required: in "``", Ticks(1) fails because a second tick follows.
    if (c.peek('`'))
        return r.fail();
    c.act(actNoTypeOverCapture);
    return r.done();
}

bool CodeBody(Ctx &c, int n)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    // First alternative: a run of non-space characters other than backticks.
    if (plus(c, [](Ctx &c) { return !c.peek('`') && Nonspacechar(c); }))
        return r.done();
    r.back();
    // Second alternative: a run of backticks that is not exactly the closing count. With n = 2, a
    // "`" or a "```" inside the span is content.
    if (!ahead(c, [n](Ctx &c) { return Ticks(c, n); }) && plus(c, [](Ctx &c) { return c.ch('`'); }))
        return r.done();
    r.back();
    // Third alternative: one space or tab, or a line end not followed by a blank line, as long as
    // optional spaces and the closing ticks do not come next. A blank line therefore makes the
    // span fail, and spaces just before the closer are not content.
    const bool closing = ahead(c, [n](Ctx &c) {
        Sp(c);
        return Ticks(c, n);
    });
    if (!closing) {
        if (Spacechar(c))
            return r.done();
        if (seq(c, [&] { return Newline(c) && !ahead(c, BlankLine); }))
            return r.done();
    }
    return r.fail();
}

bool Code(Ctx &c)
{
    // Itself and five tries of opening ticks, each opening a capture.
    if (refusedAt(c, "`", {6, 2, 1, true, false}))
        return false;
    Rule r(c, 1);
    if (!r.ok)
        return r.fail();
    // Opening runs of one to five ticks are tried in turn, each from the rule's start. In
    // "``a`b``", Ticks(1) fails because a second tick follows. Two ticks then open the span, and
    // the single "`" inside is content.
    for (int n = 1; n <= 5; ++n) {
        if (n > 1)
            r.back();
        if (!Ticks(c, n))
            continue;
        r.set(0);
        // Spaces after the opening are not body, and at least one CodeBody must follow. "`` ``" is
        // therefore no code span: every body alternative fails in front of the closing ticks.
        Sp(c);
        if (!CodeBody(c, n))
            continue;
        const bool closed = memoTail(
            c, kMemoCodeTail1 + static_cast<std::uint32_t>(n - 1), [n](Ctx &c) { return CodeBody(c, n); },
            [n](Ctx &c) {
                Sp(c);
                return Ticks(c, n);
            });
        if (!closed)
            continue;
        c.act(actAddFromSlot, packSlot(1, 0, CODE));
        return r.done();
    }
    return r.fail();
}

// ---------------------------------------------------------------------------
// Links and images.

bool LabelBody(Ctx &c)
{
    Rule r(c, 1);
    if (!r.ok || !Mark(c))
        return r.fail();
    r.set(0);
    if (!c.ch('['))
        return r.fail();
    // With notes on, "[^" does not open a label and is left to note references. With notes off,
    // any available character may follow "[".
    const bool opening = seq(c, [&] { return !c.peek('^') && c.notes(); })
        || seq(c, [&] { return c.avail() && !c.notes(); });
    if (!opening)
        return r.fail();
    // The capture opened here is ended in the close step, which queues actSetLabel for the label
    // text. A second capture then holds just the "]", and actSetEndFromCapture is given that
    // capture at the end.
    c.begin();
    const bool closed = memoTail(
        c, kMemoLabelTail, [](Ctx &c) { return !c.peek(']') && Inline(c); },
        [](Ctx &c) {
            c.end();
            c.act(actSetLabel, packSlot(1, 0));
            c.begin();
            if (!c.ch(']'))
                return false;
            c.end();
            return true;
        });
    if (!closed)
        return r.fail();
    c.act(actSetEndFromCapture, packSlot(1, 0));
    return r.done();
}

bool SourceContents(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    star(c, [](Ctx &c) {
        // Parentheses must balance. "a(b(c))d" is read whole, while in "a)b" the run stops at ")".
        // ">" also stops a run, so a "<...>" source ends at its bracket. Zero items are allowed,
        // so "[a]()" has an empty source.
        if (plus(c, [](Ctx &c) { return !c.peek('(') && !c.peek(')') && !c.peek('>') && Nonspacechar(c); }))
            return true;
        return seq(c, [&] { return c.ch('(') && SourceContents(c) && c.ch(')'); });
    });
    return r.done();
}

bool Source(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    c.act(actNoTypeOverCapture);
    // The position and queue length are taken after the first action is queued, so falling back to
    // a plain source drops only what the "<...>" attempt queued.
    const std::int32_t p = c.pos;
    const std::size_t n = c.q.size();
    if (c.ch('<')) {
        c.begin();
        if (SourceContents(c)) {
            c.end();
            c.act(actYYAddressFromCapture);
            if (c.ch('>'))
                return r.done();
        }
    }
    // A "<" without its ">", as in "[a](<b)", is read again as a plain source that starts with
    // "<".
    c.restore(p, n);
    c.begin();
    if (!SourceContents(c))
        return r.fail();
    c.end();
    c.act(actYYAddressFromCapture);
    return r.done();
}

// q (!(q Sp (")" / Newline)) any)* q
bool TitleQuoted(Ctx &c, unsigned char quote, std::uint32_t tailId)
{
    return seq(c, [&] {
        if (!c.ch(quote))
            return false;
        return memoTail(
            c, tailId,
            [quote](Ctx &c) {
                // A quote ends the title only when optional spaces and then ")" or a line end
                // follow it. In "('it's')", the apostrophe before "s" is therefore content.
                const bool stop = ahead(c, [quote](Ctx &c) {
                    if (!c.ch(quote))
                        return false;
                    Sp(c);
                    return c.ch(')') || Newline(c);
                });
                return !stop && c.any();
            },
            [quote](Ctx &c) { return c.ch(quote); });
    });
}

bool Title(Ctx &c)
{
    // The trailing true makes Title optional, so a missing or unterminated title does not fail the
    // link.
    return TitleQuoted(c, '\'', kMemoTitleSingleTail) || TitleQuoted(c, '"', kMemoTitleDoubleTail) || true;
}

bool ExplicitLink(Ctx &c)
{
    Rule r(c, 2);
    if (!r.ok || !Label(c))
        return r.fail();
    r.set(0);
    // Spnl sits between "]" and "(" and again before the title, so a form such as "[a] (b 't')" is
    // read too.
    Spnl(c);
    if (!c.ch('('))
        return r.fail();
    Sp(c);
    if (!Source(c))
        return r.fail();
    r.set(1);
    Spnl(c);
    Title(c);
    Sp(c);
    // The closing ")" is captured for actExplicitLink.
    c.begin();
    if (!c.ch(')'))
        return r.fail();
    c.end();
    c.act(actExplicitLink, packSlot(2, 0));
    return r.done();
}

bool ReferenceLinkDouble(Ctx &c)
{
    Rule r(c, 2);
    if (!r.ok || !Label(c))
        return r.fail();
    r.set(0);
    Spnl(c);
    // "[text][ref]" is handled here. "[text][]" is left to ReferenceLinkSingle, which takes the
    // empty brackets into its one-label link.
    if (ahead(c, [](Ctx &c) { return c.str("[]"); }))
        return r.fail();
    if (!Label(c))
        return r.fail();
    r.set(1);
    c.act(actReferenceLinkDouble, packSlot(2, 0));
    return r.done();
}

bool ReferenceLinkSingle(Ctx &c)
{
    Rule r(c, 1);
    if (!r.ok || !Label(c))
        return r.fail();
    r.set(0);
    // The "[]" is optional, and the spaces before it count only together with it.
    seq(c, [&] {
        Spnl(c);
        return c.str("[]");
    });
    // The link runs through the last "]" read, the optional "[]" included.
    c.q.push_back({c.capBegin, c.pos, actReferenceLinkSingle, packSlot(1, 0)});
    return r.done();
}

bool ReferenceLink(Ctx &c)
{
    return ReferenceLinkDouble(c) || ReferenceLinkSingle(c);
}

bool AutoLinkTail(Ctx &c, std::uint32_t tailId)
{
    // (!Newline !">" any)+ ⟧ →address; ⟦">"⟧ →end; add
    const auto step = [](Ctx &c) { return !ahead(c, Newline) && !c.peek('>') && c.any(); };
    if (!seq(c, [&] { return step(c); }))
        return false;
    // The address capture ends just before ">". The ">" gets a capture of its own for the
    // element's end, and only then is the element added.
    return memoTail(c, tailId, step, [](Ctx &c) {
        c.end();
        c.act(actSetAddress, packSlot(1, 0));
        c.begin();
        if (!c.ch('>'))
            return false;
        c.end();
        c.act(actSetEndFromCapture, packSlot(1, 0));
        c.act(actAddSlotElement, packSlot(1, 0));
        return true;
    });
}

bool AutoLinkUrl(Ctx &c)
{
    Rule r(c, 1);
    if (!r.ok || !Mark(c))
        return r.fail();
    r.set(0);
    c.act(actSetType, packSlot(1, 0, AUTO_LINK_URL));
    if (!c.ch('<'))
        return r.fail();
    c.begin();
    if (!plus(c, [](Ctx &c) { return inClass(c, kLetters); }) || !c.str("://"))
        return r.fail();
    if (!AutoLinkTail(c, kMemoAutoUrlTail))
        return r.fail();
    return r.done();
}

bool AutoLinkEmail(Ctx &c)
{
    Rule r(c, 1);
    if (!r.ok || !Mark(c))
        return r.fail();
    r.set(0);
    c.act(actSetType, packSlot(1, 0, AUTO_LINK_EMAIL));
    if (!c.ch('<'))
        return r.fail();
    c.str("mailto:");
    c.begin();
    if (!plus(c, [](Ctx &c) { return oneOf(c, kEmailChars, kLetters); }) || !c.ch('@'))
        return r.fail();
    if (!AutoLinkTail(c, kMemoAutoEmailTail))
        return r.fail();
    return r.done();
}

bool AutoLink(Ctx &c)
{
    return AutoLinkUrl(c) || AutoLinkEmail(c);
}

bool Image(Ctx &c)
{
    if (refusedAt(c, "!", {1, 1, 0, false, false}))
        return false;
    Rule r(c);
    if (!r.ok || !c.ch('!'))
        return r.fail();
    // After "!", the same explicit and reference forms as a link are read, so "![alt](src)" reuses
    // the link rules, and actImage is queued after them.
    if (!(ExplicitLink(c) || ReferenceLink(c)))
        return r.fail();
    c.act(actImage);
    return r.done();
}

bool Link(Ctx &c)
{
    // On a character already read, the three link forms refuse anything but
    // "[" through the label's own shortcut, and both automatic links anything
    // but "<" after their position marker.
    if (c.pos < c.limit && refusedAt(c, "[<", {6, 2, 2, true, true}))
        return false;
    Rule r(c);
    if (!r.ok)
        return r.fail();
    // ExplicitLink is tried first, so "[a](b)" is never read as the shortcut reference "[a]".
    // actAddYYIfAny follows only the bracket forms; the automatic links add their element in
    // AutoLinkTail.
    if (ExplicitLink(c) || ReferenceLink(c)) {
        c.act(actAddYYIfAny);
        return r.done();
    }
    r.back();
    if (AutoLink(c))
        return r.done();
    return r.fail();
}

// ---------------------------------------------------------------------------
// Notes.

bool NoteReference(Ctx &c)
{
    // Note references exist only with the notes extension on.
    return c.notes() && RawNoteReference(c);
}

bool InlineNote(Ctx &c)
{
    if (c.notes() && refusedAt(c, "^", {1, 1, 0, false, false}))
        return false;
    Rule r(c);
    if (!r.ok || !c.notes() || !c.str("^["))
        return r.fail();
    // "^[" must be followed by at least one Inline before "]", so "^[]" is no note.
    if (!seq(c, [&] { return !c.peek(']') && Inline(c); }))
        return r.fail();
    if (!memoTail(c, kMemoInlineNoteTail, [](Ctx &c) { return !c.peek(']') && Inline(c); },
                  [](Ctx &c) { return c.ch(']'); }))
        return r.fail();
    return r.done();
}

// ---------------------------------------------------------------------------
// HTML and entities.

bool Quoted(Ctx &c)
{
    for (const unsigned char q : {static_cast<unsigned char>('"'), static_cast<unsigned char>('\'')}) {
        const bool ok = seq(c, [&] {
            if (!c.ch(q))
                return false;
            // Any characters, line ends included, are taken up to the same quote. Without a
            // closing quote the attempt fails at the end of input.
            while (!c.peek(q) && c.any()) {
            }
            return c.ch(q);
        });
        if (ok)
            return true;
    }
    return false;
}

bool HtmlTag(Ctx &c)
{
    Rule r(c);
    if (!r.ok || !c.ch('<'))
        return r.fail();
    // Spnl after "<" and around the name lets forms like "< /div >" and "<br/>" through. The name
    // is one or more ASCII letters or digits.
    Spnl(c);
    c.ch('/');
    if (!plus(c, AlphanumericAscii))
        return r.fail();
    Spnl(c);
    star(c, HtmlAttribute);
    c.ch('/');
    Spnl(c);
    if (!c.ch('>'))
        return r.fail();
    return r.done();
}

bool RawHtml(Ctx &c)
{
    // Itself and its three alternatives, all wanting "<"; the comment's marker
    // is the last capture.
    if (refusedAt(c, "<", {4, 2, 2, true, true}))
        return false;
    Rule r(c, 1);
    if (!r.ok || !Mark(c))
        return r.fail();
    r.set(0);
    c.begin();
    // A comment is tried first, then the script block rule, then a plain tag. The single capture
    // spans whichever of them matched.
    if (!(HtmlComment(c) || HtmlBlockScript(c) || HtmlTag(c)))
        return r.fail();
    c.end();
    c.act(actAddFromSlot, packSlot(1, 0, HTML));
    return r.done();
}

bool Entity(Ctx &c)
{
    if (refusedAt(c, "&", {1, 1, 1, true, true}))
        return false;
    Rule r(c, 1);
    if (!r.ok || !Mark(c))
        return r.fail();
    r.set(0);
    c.begin();
    // Hexadecimal, decimal and named forms are tried in that order, as in "&#x26;", "&#38;" and
    // "&amp;". The semicolon is required, so "&amp" is no entity.
    const bool hex = seq(c, [&] {
        if (!c.ch('&') || !c.ch('#') || !(c.ch('X') || c.ch('x')))
            return false;
        if (!plus(c, [](Ctx &c) { return inClass(c, kHexDigits); }))
            return false;
        return c.ch(';');
    });
    const bool found = hex || seq(c, [&] {
        if (!c.ch('&') || !c.ch('#'))
            return false;
        if (!plus(c, [](Ctx &c) { return inClass(c, kDigits); }))
            return false;
        return c.ch(';');
    }) || seq(c, [&] {
        if (!c.ch('&'))
            return false;
        if (!plus(c, [](Ctx &c) { return oneOf(c, kAlphanumericAscii, kLetters); }))
            return false;
        return c.ch(';');
    });
    if (!found)
        return r.fail();
    c.end();
    c.act(actAddFromSlot, packSlot(1, 0, HTML_ENTITY));
    return r.done();
}

bool EscapedChar(Ctx &c)
{
    // A backslash before a line end, or before a character outside kEscapable such as "\a", fails
    // here and is then taken by SpecialChar.
    return seq(c, [&] { return c.ch('\\') && !ahead(c, Newline) && inClass(c, kEscapable); });
}

bool InlineBody(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    if (c.pos < c.limit) {
        // A special character that starts no construct: every alternative
        // before Symbol fails at once; the last of them to open a capture
        // was a position marker.
        switch (c.cur()) {
        case ']': case '(': case ')': case '#': case '\'': case '"':
            c.begin();
            c.end();
            ++c.pos;
            return r.done();
        default:
            break;
        }
    }
    // The order matters. Str comes first. Endline comes before Space, so spaces before a line end
    // go with it and two of them make a break. Marker lines come before Strong and Emph.
    // SpecialChar comes last and takes a lone special character that no construct wanted.
    static bool (*const alternatives[])(Ctx &) = {
        Str, Endline, UlOrStarLine, Space, Strong, Emph, Image, Link,
        NoteReference, InlineNote, Code, RawHtml, Entity, EscapedChar, SpecialChar,
    };
    for (auto alt : alternatives) {
        if (alt(c))
            return r.done();
        // Each failed alternative is undone before the next is tried. Once the parse is aborted,
        // no later alternative is tried.
        r.back();
        if (c.ps.aborted)
            break;
    }
    return r.fail();
}

} // namespace

bool Inline(Ctx &c)
{
    return InlineBody(c);
}

bool Label(Ctx &c)
{
    // Without a "[" the position marker's capture is all a label leaves behind.
    if (c.pos < c.limit && c.cur() != '[') {
        c.begin();
        c.end();
        return false;
    }
    return memoized(c, kMemoLabel, LabelBody);
}

bool RawNoteReference(Ctx &c)
{
    return seq(c, [&] {
        // A note reference looks like "[^1]". The identifier needs at least one character and may
        // contain neither a line end nor "]", so "[^]" fails.
        if (!c.str("[^"))
            return false;
        if (!plus(c, [](Ctx &c) { return !ahead(c, Newline) && !c.peek(']') && c.any(); }))
            return false;
        return c.ch(']');
    });
}

bool HtmlAttribute(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    // The name is made of ASCII letters, digits and "-". The value is either quoted or a run up to
    // whitespace or ">", as in data-x="1", checked or width=10.
    if (!plus(c, [](Ctx &c) { return AlphanumericAscii(c) || c.ch('-'); }))
        return r.fail();
    Spnl(c);
    seq(c, [&] {
        if (!c.ch('='))
            return false;
        Spnl(c);
        return Quoted(c) || plus(c, [](Ctx &c) { return !c.peek('>') && Nonspacechar(c); });
    });
    Spnl(c);
    return r.done();
}

bool HtmlComment(Ctx &c)
{
    Rule r(c, 1);
    if (!r.ok || !Mark(c))
        return r.fail();
    r.set(0);
    c.begin();
    if (!c.str("<!--"))
        return r.fail();
    const auto step = [](Ctx &c) {
        const auto closesAt = [&c](std::int32_t q) { return commentCloseAt(c.in, c.len, q); };
        // The step stops before "-->". It also stops where noCloseAhead, given commentCloseAt over
        // the whole input c.in, says so. In either case the tail must then read "-->".
        return !noCloseAhead(c, kCloseComment, closesAt) && !ahead(c, [](Ctx &c) { return c.str("-->"); }) && c.any();
    };
    if (!memoTail(c, kMemoCommentTail, step, [](Ctx &c) { return c.str("-->"); }))
        return r.fail();
    c.end();
    c.act(actAddFromSlot, packSlot(1, 0, COMMENT));
    return r.done();
}

bool Inlines(Ctx &c)
{
    Rule r(c);
    if (!r.ok)
        return r.fail();
    // An item is either an Inline that is not a line end, or a line end followed by more inline
    // content. "a\nb\n" gives "a", then the line end together with "b", and the trailing Endline
    // takes the final line end.
    const auto item = [](Ctx &c) {
        if (seq(c, [&] { return !ahead(c, Endline) && Inline(c); }))
            return true;
        return seq(c, [&] { return Endline(c) && ahead(c, Inline); });
    };
    if (!plus(c, item))
        return r.fail();
    Endline(c);
    return r.done();
}

} // namespace penwick::mdh
