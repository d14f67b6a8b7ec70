#include "platform/web/TagWalk.h"

#include <QSet>

#include <algorithm>

namespace penwick::platform {

namespace {

bool isVoid(const QString& name)
{
    static const QSet<QString> names { QStringLiteral("area"), QStringLiteral("base"), QStringLiteral("br"),
        QStringLiteral("col"), QStringLiteral("embed"), QStringLiteral("hr"), QStringLiteral("img"), QStringLiteral("input"),
        QStringLiteral("link"), QStringLiteral("meta"), QStringLiteral("param"), QStringLiteral("source"),
        QStringLiteral("track"), QStringLiteral("wbr"), QStringLiteral("keygen"), QStringLiteral("basefont"),
        QStringLiteral("bgsound"), QStringLiteral("frame") };
    return names.contains(name);
}

// Elements whose content is text up to their own end tag.
bool isRawText(const QString& name)
{
    static const QSet<QString> names { QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("textarea"),
        QStringLiteral("title"), QStringLiteral("xmp"), QStringLiteral("iframe"), QStringLiteral("noembed"),
        QStringLiteral("noframes"), QStringLiteral("noscript") };
    return names.contains(name);
}

// The formatting elements: the parser keeps them in a list of their own when an end tag of an
// element further out ends them, and reopens them in whatever text comes next.
bool isFormatting(const QString& name)
{
    static const QSet<QString> names { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("big"),
        QStringLiteral("code"), QStringLiteral("em"), QStringLiteral("font"), QStringLiteral("i"), QStringLiteral("nobr"),
        QStringLiteral("s"), QStringLiteral("small"), QStringLiteral("strike"), QStringLiteral("strong"), QStringLiteral("tt"),
        QStringLiteral("u") };
    return names.contains(name);
}

// Elements that the parser treats by rules of their own: an end tag that ends one of these
// implicitly, or one of these with no element to end, is left to a whole-body update.
bool isSpecial(const QString& name)
{
    static const QSet<QString> names { QStringLiteral("address"), QStringLiteral("applet"), QStringLiteral("article"),
        QStringLiteral("aside"), QStringLiteral("blockquote"), QStringLiteral("body"), QStringLiteral("br"), QStringLiteral("button"),
        QStringLiteral("caption"), QStringLiteral("center"), QStringLiteral("colgroup"), QStringLiteral("dd"),
        QStringLiteral("details"), QStringLiteral("dir"), QStringLiteral("div"), QStringLiteral("dl"), QStringLiteral("dt"),
        QStringLiteral("fieldset"), QStringLiteral("figcaption"), QStringLiteral("figure"), QStringLiteral("footer"),
        QStringLiteral("form"), QStringLiteral("frameset"), QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),
        QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"), QStringLiteral("head"), QStringLiteral("header"),
        QStringLiteral("hgroup"), QStringLiteral("html"), QStringLiteral("li"), QStringLiteral("listing"),
        QStringLiteral("main"), QStringLiteral("marquee"), QStringLiteral("menu"), QStringLiteral("nav"),
        QStringLiteral("object"), QStringLiteral("ol"), QStringLiteral("p"), QStringLiteral("pre"), QStringLiteral("search"),
        QStringLiteral("section"), QStringLiteral("select"), QStringLiteral("summary"), QStringLiteral("table"),
        QStringLiteral("tbody"), QStringLiteral("td"), QStringLiteral("template"), QStringLiteral("tfoot"),
        QStringLiteral("th"), QStringLiteral("thead"), QStringLiteral("tr"), QStringLiteral("ul"), QStringLiteral("svg"),
        QStringLiteral("math") };
    return names.contains(name);
}

// Elements whose end drops the formatting elements opened inside them from the parser's list.
bool isMarker(const QString& name)
{
    return name == QLatin1String("td") || name == QLatin1String("th") || name == QLatin1String("caption")
        || name == QLatin1String("applet") || name == QLatin1String("object") || name == QLatin1String("marquee")
        || name == QLatin1String("template");
}

// End tags that the parser applies to the element of their name in scope, ending the elements
// inside it with it (none of them reopens but formatting elements).
bool endsBlock(const QString& name)
{
    static const QSet<QString> names { QStringLiteral("address"), QStringLiteral("article"), QStringLiteral("aside"),
        QStringLiteral("blockquote"), QStringLiteral("button"), QStringLiteral("center"), QStringLiteral("details"),
        QStringLiteral("dialog"), QStringLiteral("dir"), QStringLiteral("div"), QStringLiteral("dl"), QStringLiteral("fieldset"),
        QStringLiteral("figcaption"), QStringLiteral("figure"), QStringLiteral("footer"), QStringLiteral("header"),
        QStringLiteral("hgroup"), QStringLiteral("listing"), QStringLiteral("main"), QStringLiteral("menu"), QStringLiteral("nav"),
        QStringLiteral("ol"), QStringLiteral("pre"), QStringLiteral("search"), QStringLiteral("section"), QStringLiteral("summary"),
        QStringLiteral("ul"), QStringLiteral("dd"), QStringLiteral("dt") };
    return names.contains(name);
}

// Elements past which such an end tag does not look for its element (the parser's scope), or
// inside which it is not applied at all.
bool stopsBlockEnd(const QString& name)
{
    return name == QLatin1String("table") || name == QLatin1String("td") || name == QLatin1String("th") || name == QLatin1String("caption")
        || name == QLatin1String("template") || isMarker(name) || name == QLatin1String("select") || name == QLatin1String("form")
        || name == QLatin1String("svg") || name == QLatin1String("math");
}

bool isHeading(const QString& name)
{
    return name.size() == 2 && name.at(0) == QLatin1Char('h') && name.at(1) >= QLatin1Char('1') && name.at(1) <= QLatin1Char('6');
}

// Elements that the parser ends only at an end tag, never because of a start tag that follows:
// left open, an end tag put after them ends them, and nothing else happens.
bool endsOnlyAtAnEndTag(const QString& name)
{
    static const QSet<QString> implied { QStringLiteral("p"), QStringLiteral("li"), QStringLiteral("dd"), QStringLiteral("dt"),
        QStringLiteral("option"), QStringLiteral("optgroup"), QStringLiteral("rb"), QStringLiteral("rp"), QStringLiteral("rt"),
        QStringLiteral("rtc"), QStringLiteral("tr"), QStringLiteral("td"), QStringLiteral("th"), QStringLiteral("tbody"),
        QStringLiteral("thead"), QStringLiteral("tfoot"), QStringLiteral("caption"), QStringLiteral("colgroup"), QStringLiteral("a"),
        QStringLiteral("nobr"), QStringLiteral("button"), QStringLiteral("form"), QStringLiteral("select"), QStringLiteral("head"),
        QStringLiteral("body"), QStringLiteral("html"), QStringLiteral("svg"), QStringLiteral("math"), QStringLiteral("template") };
    return !implied.contains(name) && !isHeading(name) && !isRawText(name);
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool endsName(QChar c)
{
    return c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('>');
}

// Reads a tag name from `i` (just after "<" or "</"), as it is written.
QStringView readName(const QString& html, qsizetype& i)
{
    const qsizetype start = i;
    while (i < html.size() && !endsName(html.at(i)))
        ++i;
    return QStringView(html).sliced(start, i - start);
}

std::u16string_view viewOf(QStringView text)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

} // namespace

const TagName& TagNames::find(QStringView name)
{
    // Most names are written in lower case: those are looked up as they stand.
    QString lowered;
    QStringView key = name;
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x80 || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')); })) {
        lowered = name.toString().toLower();
        key = lowered;
    }
    const auto known = m_byName.find(viewOf(key));
    if (known != m_byName.end())
        return *known->second;
    TagName& tag = m_names.emplace_back();
    tag.name = key.toString();
    tag.id = int(m_names.size() - 1);
    const QString& n = tag.name;
    tag.isVoid = isVoid(n);
    tag.rawText = isRawText(n);
    tag.formatting = isFormatting(n);
    tag.special = isSpecial(n);
    tag.marker = isMarker(n);
    tag.endsBlock = endsBlock(n);
    tag.stopsBlockEnd = stopsBlockEnd(n);
    tag.heading = isHeading(n);
    tag.endsOnlyAtEndTag = endsOnlyAtAnEndTag(n);
    tag.foreign = n == QLatin1String("svg") || n == QLatin1String("math");
    tag.plaintext = n == QLatin1String("plaintext");
    tag.leavesBody = n == QLatin1String("body") || n == QLatin1String("html") || n == QLatin1String("form");
    m_byName.emplace(viewOf(tag.name), &tag);
    return tag;
}

TagWalk::Step TagWalk::take(qsizetype lt)
{
    const QString& text = *html;
    const qsizetype n = text.size();
    i = lt + 1;
    if (i >= n)
        return Step::Ignored; // a last "<" is text
    const QChar next = text.at(i);
    if (next == QLatin1Char('!') && lt + 3 < n && text.at(lt + 2) == QLatin1Char('-') && text.at(lt + 3) == QLatin1Char('-')) {
        const qsizetype end = text.indexOf(QLatin1String("-->"), lt + 4);
        if (end < 0)
            return Step::Failed;
        i = end + 3;
        steps += i - lt;
        return Step::Closed;
    }
    if (next == QLatin1Char('!') || next == QLatin1Char('?')) {
        const qsizetype end = text.indexOf(QLatin1Char('>'), i);
        if (end < 0)
            return Step::Failed;
        i = end + 1;
        steps += i - lt;
        return Step::Closed;
    }
    if (next == QLatin1Char('/'))
        return takeEndTag();
    if (isAsciiLetter(next))
        return takeStartTag();
    ++steps;
    return Step::Ignored; // "<" before a space, a digit... is text
}

TagWalk::Step TagWalk::takeEndTag()
{
    const QString& text = *html;
    const qsizetype lt = i - 1;
    ++i;
    if (i >= text.size() || !isAsciiLetter(text.at(i)))
        return Step::Failed; // "</>" and "</ x" are odd enough to leave whole
    const TagName& tag = names->find(readName(text, i));
    const qsizetype end = text.indexOf(QLatin1Char('>'), i);
    if (end < 0)
        return Step::Failed;
    i = end + 1;
    steps += i - lt;
    const auto place = m_innermost.find(tag.id);
    if (place == m_innermost.end())
        return strayEndTag(tag);
    const qsizetype match = place->second;
    const qsizetype top = qsizetype(open.size()) - 1;
    // Text such as "Array<string>" leaves an element open inside its block, and "x <b>y"
    // a formatting element: the block's end tag ends them, as the engine's parser does.
    if (match != top) {
        if (m_foreign > 0)
            return Step::Failed;
        // The special elements between, innermost first.
        for (qsizetype s = open[size_t(top)].special; s > match; s = s > 0 ? open[size_t(s - 1)].special : -1) {
            ++steps;
            // A block's end tag ends the blocks inside it too, unless it cannot see past
            // them; any other (but a formatting element's) is dropped at a block.
            if (tag.endsBlock && !open[size_t(s)].tag->stopsBlockEnd)
                continue;
            if (!tag.endsBlock && !tag.special && !tag.formatting)
                return Step::Ignored;
            return Step::Failed;
        }
        for (qsizetype k = top; k > match; --k) {
            ++steps;
            const TagName* inside = open[size_t(k)].tag;
            if (inside->formatting && !tag.marker) {
                m_reopened.push_back(inside);
                m_reopenedNames.insert(inside->id);
            }
        }
    }
    popFrom(match);
    if (tag.foreign)
        --m_foreign;
    return Step::Closed;
}

// An end tag with nothing to end is dropped by the parser, unless it makes an element
// ("</p>", "</br>"), ends another element of its kind (a heading), leaves the body, ends a
// form, or ends a formatting element reopened in this piece.
TagWalk::Step TagWalk::strayEndTag(const TagName& tag)
{
    if (m_foreign > 0 || tag.leavesBody || m_reopenedNames.count(tag.id) > 0)
        return Step::Failed;
    if (tag.heading && m_headings > 0)
        return Step::Failed;
    return Step::Closed;
}

TagWalk::Step TagWalk::takeStartTag()
{
    const QString& text = *html;
    const qsizetype n = text.size();
    const qsizetype lt = i - 1;
    const TagName& tag = names->find(readName(text, i));
    // Attributes, with ">" allowed inside quoted values.
    QChar quote;
    bool selfClosing = false;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('>')) {
            selfClosing = text.at(i - 1) == QLatin1Char('/');
            break;
        }
    }
    if (i >= n)
        return Step::Failed;
    ++i;
    steps += i - lt;
    if (tag.plaintext)
        return Step::Failed;
    if (tag.isVoid || (selfClosing && (m_foreign > 0 || tag.foreign)))
        return Step::Closed;
    if (selfClosing)
        return Step::Failed; // an ordinary element stays open whatever "/>" says
    if (m_foreign == 0 && tag.rawText) {
        // Its text runs to the first "</name" that ends the name.
        qsizetype at = i;
        for (;;) {
            at = text.indexOf(QLatin1String("</"), at);
            if (at < 0)
                return Step::Failed;
            qsizetype after = at + 2;
            if (&names->find(readName(text, after)) == &tag)
                break;
            at += 2;
        }
        steps += at - i;
        i = at;
    }
    push(tag, lt);
    if (tag.foreign)
        ++m_foreign;
    return Step::Opened;
}

void TagWalk::push(const TagName& tag, qsizetype at)
{
    ++steps;
    const qsizetype index = qsizetype(open.size());
    OpenElement e;
    e.tag = &tag;
    e.at = at;
    e.special = tag.special ? index : (index > 0 ? open.back().special : -1);
    const auto [place, first] = m_innermost.try_emplace(tag.id, index);
    if (!first) {
        e.sameBelow = place->second;
        place->second = index;
    }
    open.push_back(e);
    if (tag.heading)
        ++m_headings;
    if (!tag.endsOnlyAtEndTag)
        ++m_endedOtherwise;
}

void TagWalk::popFrom(qsizetype index)
{
    while (qsizetype(open.size()) > index) {
        ++steps;
        const OpenElement& e = open.back();
        if (e.sameBelow < 0)
            m_innermost.erase(e.tag->id);
        else
            m_innermost[e.tag->id] = e.sameBelow;
        if (e.tag->heading)
            --m_headings;
        if (!e.tag->endsOnlyAtEndTag)
            --m_endedOtherwise;
        if (ended)
            (*ended)[size_t(e.at)] = true;
        open.pop_back();
    }
}

QStringList TagWalk::takeOpen()
{
    QStringList names;
    names.reserve(qsizetype(open.size()));
    steps += qsizetype(open.size());
    for (auto it = open.crbegin(); it != open.crend(); ++it)
        names.append(it->tag->name);
    open.clear();
    m_innermost.clear();
    m_headings = 0;
    m_endedOtherwise = 0;
    return names;
}

QString TagWalk::takeReopened()
{
    QString closer;
    steps += qsizetype(m_reopened.size());
    for (const TagName* tag : m_reopened) // innermost first
        closer += QLatin1String("</") + tag->name + QLatin1Char('>');
    forgetReopened();
    return closer;
}

void TagWalk::forgetReopened()
{
    m_reopened.clear();
    m_reopenedNames.clear();
}

std::optional<bool> OpenElementsAhead::staysOpen(TagWalk& walk)
{
    const qsizetype innermost = walk.open.back().at;
    if (!m_ended.empty() && m_ended[size_t(innermost)])
        return false;
    if (m_done)
        return true;
    // Without an end tag of any of their names after, nothing ends them.
    if (lastEndTagOpen(walk) < walk.i)
        return true;
    if (!m_ahead) {
        m_ahead = walk;
        m_ahead->steps = 0;
        m_steps += qsizetype(walk.open.size());
        if (m_ended.empty()) {
            m_ended.resize(size_t(m_html.size()));
            m_steps += m_html.size();
        }
        m_ahead->ended = &m_ended;
    }
    while (!m_ended[size_t(innermost)]) {
        const qsizetype lt = m_html.indexOf(QLatin1Char('<'), m_ahead->i);
        if (lt < 0) {
            m_ahead->steps += m_html.size() - m_ahead->i;
            m_done = true;
            return true;
        }
        m_ahead->steps += lt - m_ahead->i;
        const TagWalk::Step step = m_ahead->take(lt);
        if (step == TagWalk::Step::Failed)
            return std::nullopt;
        // Where the split ends a piece, it forgets the formatting elements to reopen.
        if (step == TagWalk::Step::Closed && m_ahead->open.empty())
            m_ahead->forgetReopened();
    }
    return false;
}

void OpenElementsAhead::leftOpenForGood()
{
    if (!m_done && m_ahead) {
        m_steps += m_ahead->steps;
        m_ahead.reset();
    }
}

qint64 OpenElementsAhead::steps() const
{
    return m_steps + (m_ahead ? m_ahead->steps : 0) + (m_endTags ? m_endTags->steps() : 0);
}

qsizetype OpenElementsAhead::lastEndTagOpen(TagWalk& walk)
{
    if (!m_endTags)
        m_endTags.emplace(m_html);
    // Each level keeps what it found for itself and the levels below.
    size_t from = walk.open.size();
    while (from > 0 && walk.open[from - 1].lastEndTag == -2)
        --from;
    m_steps += qint64(walk.open.size() - from) + 1;
    for (size_t k = from; k < walk.open.size(); ++k) {
        OpenElement& e = walk.open[k];
        if (e.tag->lastEndTag == -2)
            e.tag->lastEndTag = m_endTags->lastEndTag(e.tag->name);
        e.lastEndTag = std::max(e.tag->lastEndTag, k > 0 ? walk.open[k - 1].lastEndTag : qsizetype(-1));
    }
    return walk.open.back().lastEndTag;
}

} // namespace penwick::platform
