#include "platform/web/FrameSeals.h"

#include <QList>
#include <QStringView>

#include <algorithm>

namespace penwick::platform {

namespace {

const char kSealFunction[] = "__penwickSealFrames";

struct Insertion {
    qsizetype at = 0;
    QString text;
};

QString sealScript()
{
    // No quote, space or equals sign: it means the same written in any attribute.
    return QStringLiteral("<script>window.%1&&%1()</script>").arg(QLatin1String(kSealFunction));
}

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Whether the tag name `name` is `lower` (lower-cased), as the tokenizer compares names.
bool is(QStringView name, QStringView lower)
{
    return name.compare(lower, Qt::CaseInsensitive) == 0;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

qsizetype pastComment(QStringView html, qsizetype at)
{
    const qsizetype body = at + 4;
    if (html.mid(body).startsWith(u">"))
        return body + 1;
    if (html.mid(body).startsWith(u"->"))
        return body + 2;
    for (qsizetype i = html.indexOf(u'-', body); i >= 0; i = html.indexOf(u'-', i + 1)) {
        if (html.mid(i).startsWith(u"-->"))
            return i + 3;
        if (html.mid(i).startsWith(u"--!>"))
            return i + 4;
    }
    return html.size();
}

// A start tag's attributes, read as the tokenizer reads them, up to past its '>'.
struct StartTag {
    QStringView name;
    qsizetype end = 0;
    bool selfClosing = false;
    qsizetype srcdocStart = -1; // the raw value of its srcdoc attribute
    qsizetype srcdocEnd = -1;
    bool hasEncoding = false; // an encoding attribute (for annotation-xml)
};

StartTag readStartTag(QStringView html, qsizetype lt)
{
    StartTag tag;
    qsizetype i = lt + 1;
    while (i < html.size() && !isSpace(html.at(i)) && html.at(i) != u'/' && html.at(i) != u'>')
        ++i;
    tag.name = html.mid(lt + 1, i - lt - 1);
    while (i < html.size()) {
        const QChar c = html.at(i);
        if (isSpace(c)) {
            ++i;
            continue;
        }
        if (c == u'>') {
            tag.end = i + 1;
            return tag;
        }
        if (c == u'/') {
            ++i;
            if (i < html.size() && html.at(i) == u'>') {
                tag.selfClosing = true;
                tag.end = i + 1;
                return tag;
            }
            continue;
        }
        // An attribute's name (its first character may be '='), then perhaps a value.
        const qsizetype nameStart = i++;
        while (i < html.size() && !isSpace(html.at(i)) && html.at(i) != u'/' && html.at(i) != u'>' && html.at(i) != u'=')
            ++i;
        const QStringView name = html.mid(nameStart, i - nameStart);
        qsizetype j = i;
        while (j < html.size() && isSpace(html.at(j)))
            ++j;
        if (j >= html.size() || html.at(j) != u'=')
            continue;
        i = j + 1;
        while (i < html.size() && isSpace(html.at(i)))
            ++i;
        qsizetype valueStart = i;
        qsizetype valueEnd = i;
        if (i < html.size() && (html.at(i) == u'"' || html.at(i) == u'\'')) {
            const qsizetype close = html.indexOf(html.at(i), i + 1);
            valueStart = i + 1;
            valueEnd = close < 0 ? html.size() : close;
            i = close < 0 ? html.size() : close + 1;
        } else {
            while (i < html.size() && !isSpace(html.at(i)) && html.at(i) != u'>')
                ++i;
            valueEnd = i;
        }
        if (name.compare(u"srcdoc", Qt::CaseInsensitive) == 0 && tag.srcdocStart < 0) {
            tag.srcdocStart = valueStart;
            tag.srcdocEnd = valueEnd;
        }
        if (name.compare(u"encoding", Qt::CaseInsensitive) == 0)
            tag.hasEncoding = true;
    }
    tag.end = html.size();
    return tag;
}

// The text of an attribute's raw value, its character references read as far as they can make
// markup (the ASCII ones, named or numbered); every other character stands for itself, so that
// `rawAt[k]` is where the k-th character's reference or character begins.
QString decodedValue(QStringView raw, QList<qsizetype>& rawAt)
{
    static const QList<QPair<QString, QChar>> named {
        { QStringLiteral("lt"), u'<' }, { QStringLiteral("LT"), u'<' }, { QStringLiteral("gt"), u'>' }, { QStringLiteral("GT"), u'>' },
        { QStringLiteral("quot"), u'"' }, { QStringLiteral("QUOT"), u'"' }, { QStringLiteral("amp"), u'&' }, { QStringLiteral("AMP"), u'&' },
        { QStringLiteral("apos"), u'\'' }, { QStringLiteral("sol"), u'/' }, { QStringLiteral("excl"), u'!' },
        { QStringLiteral("equals"), u'=' }, { QStringLiteral("quest"), u'?' }, { QStringLiteral("Tab"), u'\t' },
        { QStringLiteral("NewLine"), u'\n' }, { QStringLiteral("hyphen"), u'-' }, { QStringLiteral("dash"), u'-' },
    };
    QString text;
    rawAt.clear();
    for (qsizetype i = 0; i < raw.size();) {
        rawAt.append(i);
        if (raw.at(i) != u'&') {
            text += raw.at(i++);
            continue;
        }
        const QStringView rest = raw.mid(i + 1);
        if (rest.startsWith(u'#')) {
            const bool hex = rest.size() > 1 && (rest.at(1) == u'x' || rest.at(1) == u'X');
            qsizetype k = hex ? 2 : 1;
            const qsizetype digits = k;
            while (k < rest.size() && (hex ? rest.at(k).isDigit() || QStringLiteral("abcdefABCDEF").contains(rest.at(k)) : rest.at(k).isDigit()))
                ++k;
            if (k > digits) {
                bool ok = false;
                const uint code = rest.mid(digits, k - digits).toUInt(&ok, hex ? 16 : 10);
                text += ok && code > 0 && code < 0x80 ? QChar(char16_t(code)) : QChar(u'\uFFFD');
                i += 1 + k + (k < rest.size() && rest.at(k) == u';' ? 1 : 0);
                continue;
            }
        }
        bool found = false;
        for (const auto& [name, character] : named) {
            if (rest.startsWith(name)) {
                const bool semicolon = rest.size() > name.size() && rest.at(name.size()) == u';';
                // Without the semicolon only the old four are references.
                if (!semicolon && name != u"lt" && name != u"LT" && name != u"gt" && name != u"GT" && name != u"quot" && name != u"QUOT"
                    && name != u"amp" && name != u"AMP")
                    continue;
                text += character;
                i += 1 + name.size() + (semicolon ? 1 : 0);
                found = true;
                break;
            }
        }
        if (!found)
            text += raw.at(i++);
    }
    return text;
}

// `text` written so that it means itself in any attribute value, quoted or not.
QString asAttributeText(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'(' || c == u')' || c == u'|' || c == u'$')
            out += c;
        else
            out += QStringLiteral("&#%1;").arg(c.unicode());
    }
    return out;
}

const QStringList& rawTextNames()
{
    static const QStringList names { QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("xmp"), QStringLiteral("iframe"),
        QStringLiteral("noembed"), QStringLiteral("noframes"), QStringLiteral("noscript"), QStringLiteral("textarea"), QStringLiteral("title") };
    return names;
}

bool breaksOutOfForeign(const StartTag& tag)
{
    static const QStringList names { QStringLiteral("b"), QStringLiteral("big"), QStringLiteral("blockquote"), QStringLiteral("body"),
        QStringLiteral("br"), QStringLiteral("center"), QStringLiteral("code"), QStringLiteral("dd"), QStringLiteral("div"), QStringLiteral("dl"),
        QStringLiteral("dt"), QStringLiteral("em"), QStringLiteral("embed"), QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),
        QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"), QStringLiteral("head"), QStringLiteral("hr"), QStringLiteral("i"),
        QStringLiteral("img"), QStringLiteral("li"), QStringLiteral("listing"), QStringLiteral("menu"), QStringLiteral("meta"),
        QStringLiteral("nobr"), QStringLiteral("ol"), QStringLiteral("p"), QStringLiteral("pre"), QStringLiteral("ruby"), QStringLiteral("s"),
        QStringLiteral("small"), QStringLiteral("span"), QStringLiteral("strong"), QStringLiteral("strike"), QStringLiteral("sub"),
        QStringLiteral("sup"), QStringLiteral("table"), QStringLiteral("tt"), QStringLiteral("u"), QStringLiteral("ul"), QStringLiteral("var"),
        QStringLiteral("font") };
    return names.contains(tag.name, Qt::CaseInsensitive);
}

bool isIntegrationPoint(const QString& foreignRoot, const StartTag& tag)
{
    if (foreignRoot == u"svg")
        return is(tag.name, u"foreignobject") || is(tag.name, u"desc") || is(tag.name, u"title");
    return is(tag.name, u"mi") || is(tag.name, u"mo") || is(tag.name, u"mn") || is(tag.name, u"ms") || is(tag.name, u"mtext")
        || (is(tag.name, u"annotation-xml") && tag.hasEncoding);
}

// The seals `html` needs, in order. Where the walk cannot tell how the engine reads the markup
// (a select, say, ignores what would otherwise start raw text), it reads it so that it misses no
// place where a frame may end; a seal too many is only a script that does nothing.
void findSeals(QStringView html, QList<Insertion>& out, int depth)
{
    // The foreign elements open (svg, math) and the integration points in them, innermost last:
    // inside those, the markup is read as HTML again.
    struct Foreign {
        QString name;
        QString root; // svg or math
        bool html = false;
    };
    QList<Foreign> foreign;
    bool inSelect = false;
    const auto readAsHtml = [&foreign] { return foreign.isEmpty() || foreign.constLast().html; };
    for (qsizetype i = 0; i < html.size();) {
        const qsizetype lt = html.indexOf(u'<', i);
        if (lt < 0)
            break;
        const QStringView rest = html.mid(lt);
        if (rest.startsWith(u"<!--")) {
            i = pastComment(html, lt);
            continue;
        }
        if (rest.startsWith(u"<![CDATA[") && !readAsHtml()) {
            const qsizetype close = html.indexOf(u"]]>", lt);
            i = close < 0 ? html.size() : close + 3;
            continue;
        }
        if (rest.startsWith(u"<!") || rest.startsWith(u"<?") || (rest.startsWith(u"</") && rest.size() > 2 && !isAsciiLetter(rest.at(2)))) {
            const qsizetype close = html.indexOf(u'>', lt);
            i = close < 0 ? html.size() : close + 1;
            continue;
        }
        if (rest.startsWith(u"</")) {
            StartTag tag = readStartTag(html, lt + 1);
            if (is(tag.name, u"iframe") || is(tag.name, u"object") || is(tag.name, u"template"))
                out.append({ tag.end, sealScript() });
            if (is(tag.name, u"select"))
                inSelect = false;
            for (qsizetype f = foreign.size() - 1; f >= 0; --f) {
                if (is(tag.name, foreign.at(f).name)) {
                    foreign.resize(f);
                    break;
                }
            }
            i = tag.end;
            continue;
        }
        if (rest.size() < 2 || !isAsciiLetter(rest.at(1))) {
            i = lt + 1;
            continue;
        }
        const StartTag tag = readStartTag(html, lt);
        i = tag.end;
        if (!readAsHtml() && breaksOutOfForeign(tag)) {
            while (!foreign.isEmpty() && !foreign.constLast().html)
                foreign.removeLast();
        }
        const bool asHtml = readAsHtml();
        if (is(tag.name, u"iframe") && tag.srcdocStart >= 0 && depth < 16) {
            QList<qsizetype> rawAt;
            const QStringView raw = html.mid(tag.srcdocStart, tag.srcdocEnd - tag.srcdocStart);
            const QString inner = decodedValue(raw, rawAt);
            QList<Insertion> nested;
            findSeals(inner, nested, depth + 1);
            for (const Insertion& seal : std::as_const(nested))
                out.append({ tag.srcdocStart + (seal.at < rawAt.size() ? rawAt.at(seal.at) : raw.size()), asAttributeText(seal.text) });
        }
        if (is(tag.name, u"object") || is(tag.name, u"embed") || is(tag.name, u"frame") || (is(tag.name, u"iframe") && !asHtml))
            out.append({ tag.end, sealScript() });
        if (is(tag.name, u"svg") || is(tag.name, u"math")) {
            if (!tag.selfClosing)
                foreign.append({ tag.name.toString().toLower(), tag.name.toString().toLower(), false });
            continue;
        }
        if (!asHtml) {
            if (!tag.selfClosing && isIntegrationPoint(foreign.constLast().root, tag))
                foreign.append({ tag.name.toString().toLower(), foreign.constLast().root, true });
            continue;
        }
        if (is(tag.name, u"select"))
            inSelect = true;
        else if (is(tag.name, u"input") || is(tag.name, u"keygen") || is(tag.name, u"textarea"))
            inSelect = false;
        // In a select only a script starts raw text (the others are dropped, and what follows is markup).
        if (inSelect && !is(tag.name, u"script"))
            continue;
        if (is(tag.name, u"plaintext"))
            break;
        if (rawTextNames().contains(tag.name, Qt::CaseInsensitive)) {
            // Raw text ends at the first end tag of its name.
            qsizetype end = html.size();
            for (qsizetype e = html.indexOf(u"</", i); e >= 0; e = html.indexOf(u"</", e + 2)) {
                const QStringView after = html.mid(e + 2);
                const qsizetype n = tag.name.size();
                if (after.size() >= n && after.first(n).compare(tag.name, Qt::CaseInsensitive) == 0
                    && (after.size() == n || isSpace(after.at(n)) || after.at(n) == u'/' || after.at(n) == u'>')) {
                    end = e;
                    break;
                }
            }
            i = end;
        }
    }
}

template <typename Text>
Text applied(const Text& html, const QList<Insertion>& seals, Text (*convert)(const QString&))
{
    if (seals.isEmpty())
        return html;
    QList<Insertion> sorted = seals;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Insertion& a, const Insertion& b) { return a.at < b.at; });
    Text out;
    qsizetype done = 0;
    for (const Insertion& seal : std::as_const(sorted)) {
        out += html.mid(done, seal.at - done);
        out += convert(seal.text);
        done = seal.at;
    }
    out += html.mid(done);
    return out;
}

QString frameSealFunction()
{
    return QLatin1String(kSealFunction);
}

// Whether `html` may name a frame at all: a tag's name is always written out, never as a
// reference, and most pages name none (a search for each name costs a small part of the walk).
bool mayNameAFrame(QStringView html)
{
    for (qsizetype lt = html.indexOf(u'<'); lt >= 0 && lt + 1 < html.size(); lt = html.indexOf(u'<', lt + 1)) {
        const char16_t first = html.at(lt + 1).unicode() | 0x20;
        if (first != u'i' && first != u'o' && first != u'e' && first != u'f')
            continue;
        const QStringView name = html.mid(lt + 1, 6);
        if (name.startsWith(u"iframe", Qt::CaseInsensitive) || name.startsWith(u"object", Qt::CaseInsensitive)
            || name.startsWith(u"embed", Qt::CaseInsensitive) || name.startsWith(u"frame", Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

QString withFrameSeals(const QString& html)
{
    if (!mayNameAFrame(html))
        return html;
    QList<Insertion> seals;
    findSeals(html, seals, 0);
    return applied<QString>(html, seals, [](const QString& text) { return text; });
}

QByteArray withFrameSeals(const QByteArray& html)
{
    // One character per byte: what the walk looks at is ASCII, in every encoding meant here.
    const QString text = QString::fromLatin1(html);
    if (!mayNameAFrame(text))
        return html;
    QList<Insertion> seals;
    findSeals(text, seals, 0);
    return applied<QByteArray>(html, seals, [](const QString& text) { return text.toLatin1(); });
}

} // namespace penwick::platform
