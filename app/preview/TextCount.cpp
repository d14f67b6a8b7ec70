/*
 * Counts words, characters without line breaks, and characters without any whitespace, either in a
 * plain string or across a page's DOM. The DOM arrives as JSON made by the script from
 * domTreeScript(): each element, document or fragment becomes an array holding its tag name and
 * then its children, and each text node becomes a string. walkTree goes down that tree and skips
 * content that is never shown. Consecutive strings are joined before measuring, so a word split
 * across two nodes counts once. Each kind of count is a separate walk over the tree.
 */
#include "preview/TextCount.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <unicode/ubrk.h>
#include <unicode/utypes.h>

#include <memory>

namespace penwick::TextCount {

namespace {

bool isNewline(char16_t c)
{
    // LF, VT, FF and CR, plus NEL and the two Unicode separators; a CR LF pair is two characters
    // and neither is counted.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

enum class Walk { Words, Characters, NonSpace };

uint64_t measure(const QString& text, Walk walk)
{
    switch (walk) {
    case Walk::Words: return numberOfWords(text);
    case Walk::Characters: return lengthWithoutNewlines(text);
    case Walk::NonSpace: return lengthWithoutWhitespacesAndNewlines(text);
    }
    return 0;
}

// A string is measured; an array is an element whose first item is the tag; any other JSON value
// counts 0.
uint64_t walkTree(const QJsonValue& node, const QString& parentTag, Walk walk)
{
    if (node.isString())
        return measure(node.toString(), walk);
    if (!node.isArray())
        return 0;
    const QJsonArray array = node.toArray();
    // The document and fragments get an empty tag because the script writes '' for them.
    const QString tag = array.isEmpty() ? QString() : array.at(0).toString().toUpper();
    // A title is head content even where a body injection has put it: never shown, never counted.
    if (tag == QLatin1String("SCRIPT") || tag == QLatin1String("STYLE") || tag == QLatin1String("HEAD") || tag == QLatin1String("TITLE"))
        return 0;
    // A code block inside a pre adds no words at all, but its characters are still counted by the
    // other two walks.
    if (walk == Walk::Words && tag == QLatin1String("CODE") && parentTag == QLatin1String("PRE"))
        return 0;
    uint64_t sum = 0;
    // The page's parser cuts a long text into several nodes in a row (65,536 characters
    // each): they are measured as the one text they are.
    QString run;
    // Index 0 is the tag, so children start at 1.
    for (qsizetype i = 1; i < array.size(); ++i) {
        const QJsonValue child = array.at(i);
        if (child.isString()) {
            run += child.toString();
            continue;
        }
        if (!run.isEmpty()) {
            sum += measure(run, walk);
            run.clear();
        }
        // The tag passed down as the parent is what lets the CODE-in-PRE rule see its container.
        sum += walkTree(child, tag, walk);
    }
    if (!run.isEmpty())
        sum += measure(run, walk);
    // Inline code counts as one word whatever it holds: `<code>a b c</code>` gives 1, and an empty
    // one gives 0.
    if (walk == Walk::Words && tag == QLatin1String("CODE"))
        return sum > 0 ? 1 : 0;
    return sum;
}

struct BreakIteratorCloser {
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

} // namespace

uint64_t numberOfWords(const QString& text)
{
    if (text.isEmpty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    // One iterator is opened for each thread and then reused; if opening fails, it stays null and
    // every later call on that thread returns 0.
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator(ubrk_open(UBRK_WORD, "", nullptr, 0, &status));
    if (!iterator)
        return 0;
    status = U_ZERO_ERROR;
    ubrk_setText(iterator.get(), reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return 0;
    uint64_t words = 0;
    ubrk_first(iterator.get());
    while (ubrk_next(iterator.get()) != UBRK_DONE) {
        // A segment counts only if ICU gives it a word status (letters, numbers, kana,
        // ideographs), so "Hi, there!" gives 2 and spaces and punctuation give none.
        if (ubrk_getRuleStatus(iterator.get()) >= UBRK_WORD_NONE_LIMIT)
            ++words;
    }
    // Leave no pointer into `text` behind.
    status = U_ZERO_ERROR;
    ubrk_setText(iterator.get(), nullptr, 0, &status);
    return words;
}

uint64_t lengthWithoutNewlines(const QString& text)
{
    uint64_t n = 0;
    for (const QChar c : text)
        n += isNewline(c.unicode()) ? 0 : 1;
    return n;
}

uint64_t lengthWithoutWhitespacesAndNewlines(const QString& text)
{
    uint64_t n = 0;
    for (const QChar c : text)
        n += (isNewline(c.unicode()) || c.isSpace()) ? 0 : 1;
    return n;
}

DOMNodeTextCount countDomTree(const QJsonValue& tree)
{
    return countDomTree(tree, QString());
}

DOMNodeTextCount countDomTree(const QJsonValue& tree, const QString& parentTag)
{
    // Upper-casing lets callers pass the parent tag in either case, because the DOM reports HTML
    // tag names in upper case.
    const QString parent = parentTag.toUpper();
    return { walkTree(tree, parent, Walk::Words), walkTree(tree, parent, Walk::Characters), walkTree(tree, parent, Walk::NonSpace) };
}

const QString& domWalkFunction()
{
    // Text and CDATA nodes give strings, and comments and other node types give null, which is
    // dropped. With skipBody, the body appears only as its tag, with no children.
    static const QString function = QStringLiteral(
        "function walk(n, skipBody) {"
        "  var t = n.nodeType;"
        "  if (t === 3 || t === 4) return n.nodeValue;"
        "  if (t !== 1 && t !== 9 && t !== 11) return null;"
        "  var out = [t === 1 ? n.tagName : ''];"
        "  if (skipBody && n === document.body) return out;"
        "  for (var c = n.firstChild; c; c = c.nextSibling) { var r = walk(c, skipBody); if (r !== null) out.push(r); }"
        "  return out;"
        "}");
    return function;
}

const QString& domTreeScript()
{
    // Walks the whole document with the head included; walkTree drops the head content later.
    static const QString script = QStringLiteral("(function () {") + domWalkFunction()
        + QStringLiteral("  return JSON.stringify(walk(document, false));})()");
    return script;
}

} // namespace penwick::TextCount
