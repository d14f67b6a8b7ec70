/*
 * Reads and writes XML property lists as QVariant trees. Reading recurses through readValue and
 * readDict with a nesting depth checked against kMaximumDepth, and stops at the first error raised
 * on the QXmlStreamReader, which is reported with its line. Writing maps each QVariant type id to
 * an element. Keys and strings on both sides pass through writeString and readString, which escape
 * text XML cannot carry and undo that on reading.
 */
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cctype>
#include <optional>

namespace penwick::platform {

namespace {

// Far deeper than any settings file nests; a damaged file that goes on nesting is refused
// before the reader's recursion can exhaust the stack.
constexpr int kMaximumDepth = 512;

// Declared ahead because readDict and readValue call each other.
QVariant readValue(QXmlStreamReader& xml, int depth);

// XML cannot carry every string a file name can be: lone surrogates (bytes of a name that are
// not UTF-8), most control characters, U+FFFE and U+FFFF; a carriage return comes back as a
// line feed. Such a string is written with escaped="true": a backslash doubles and each of
// those code units becomes \uXXXX. Every other string is written as it is.
const QString kEscapedAttribute = QStringLiteral("escaped");

// A surrogate passes only as half of a proper pair: a high one needs a low one right after it, and
// a low one needs a high one right before it.
bool isCarriedAsIs(const QString& text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    if (c == u'\t' || c == u'\n')
        return true;
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
        return false;
    if (QChar::isHighSurrogate(c))
        return i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode());
    if (QChar::isLowSurrogate(c))
        return i > 0 && QChar::isHighSurrogate(text.at(i - 1).unicode());
    return true;
}

bool needsEscaping(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isCarriedAsIs(text, i))
            return true;
    }
    return false;
}

QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (isCarriedAsIs(text, i))
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

std::optional<QString> unescaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\\')) {
            out += c;
            ++i;
            continue;
        }
        // Exactly \u and four hex digits.
        if (i + 5 >= text.size() || text.at(i + 1) != QLatin1Char('u'))
            return std::nullopt;
        const QStringView digits = QStringView(text).mid(i + 2, 4);
        // Each digit is tested on its own before toUInt runs. The < 0x80 test keeps std::isxdigit
        // within the range it is defined for.
        bool ok = std::all_of(digits.begin(), digits.end(), [](QChar d) { return d.unicode() < 0x80 && std::isxdigit(d.unicode()); });
        const uint code = ok ? digits.toUInt(&ok, 16) : 0;
        if (!ok)
            return std::nullopt;
        out += QChar(char16_t(code));
        // This moves i past the u and onto the last digit; the loop's ++i then steps past that
        // digit.
        i += 5;
    }
    return out;
}

void writeString(QXmlStreamWriter& w, const QString& element, const QString& text)
{
    // A string with nothing to escape is written plain and without the attribute, so its
    // backslashes stay single, and readString leaves them alone.
    if (!needsEscaping(text)) {
        w.writeTextElement(element, text);
        return;
    }
    w.writeStartElement(element);
    w.writeAttribute(kEscapedAttribute, QStringLiteral("true"));
    w.writeCharacters(escaped(text));
    w.writeEndElement();
}

// The text of a <key> or <string> element, the reader standing on its start.
QString readString(QXmlStreamReader& xml)
{
    // The attribute is read first because readElementText moves the reader past the start element.
    const bool isEscaped = xml.attributes().value(kEscapedAttribute) == u"true";
    const QString text = xml.readElementText();
    // On a reader error the raw text comes back, and the error stays on the reader for
    // readPropertyList to report.
    if (!isEscaped || xml.hasError())
        return text;
    std::optional<QString> plain = unescaped(text);
    if (!plain) {
        xml.raiseError(QStringLiteral("invalid escape in an escaped string"));
        return {};
    }
    return *plain;
}

QVariant readDict(QXmlStreamReader& xml, int depth)
{
    QVariantMap map;
    QString key;
    bool haveKey = false;
    // readNextStartElement returns false at </dict>, so only this dict's children are consumed. A
    // second <key> before any value replaces the first, and a repeated key's later value replaces
    // the earlier one in the map.
    while (xml.readNextStartElement()) {
        if (xml.name() == u"key") {
            key = readString(xml);
            haveKey = true;
            continue;
        }
        if (!haveKey) {
            xml.raiseError(QStringLiteral("value without a key in dict"));
            return {};
        }
        map.insert(key, readValue(xml, depth));
        if (xml.hasError())
            return {};
        haveKey = false;
    }
    if (haveKey && !xml.hasError())
        xml.raiseError(QStringLiteral("key without a value in dict"));
    return map;
}

QVariant readValue(QXmlStreamReader& xml, int depth)
{
    const auto name = xml.name();
    // Only containers add depth: the root is at 0, each dict or array passes depth + 1 to what it
    // holds, and a container found at depth 512 is refused.
    if ((name == u"dict" || name == u"array") && depth >= kMaximumDepth) {
        xml.raiseError(QStringLiteral("nested more than %1 levels deep").arg(kMaximumDepth));
        return {};
    }
    if (name == u"dict")
        return readDict(xml, depth + 1);
    if (name == u"array") {
        QVariantList list;
        while (xml.readNextStartElement()) {
            list.append(readValue(xml, depth + 1));
            if (xml.hasError())
                return {};
        }
        return list;
    }
    if (name == u"string")
        return readString(xml);
    if (name == u"integer") {
        bool ok = false;
        // On a bad number the error is raised but toLongLong's 0 is still returned;
        // readPropertyList drops the value once it sees the error.
        const qlonglong v = xml.readElementText().trimmed().toLongLong(&ok);
        if (!ok)
            xml.raiseError(QStringLiteral("invalid integer"));
        return v;
    }
    if (name == u"real") {
        bool ok = false;
        const double v = xml.readElementText().trimmed().toDouble(&ok);
        if (!ok)
            xml.raiseError(QStringLiteral("invalid real"));
        return v;
    }
    if (name == u"true" || name == u"false") {
        const bool v = name == u"true";
        // Any content inside <true> or <false> is skipped and ignored.
        xml.skipCurrentElement();
        return v;
    }
    // fromBase64 with default options reports nothing for bad input, so malformed data raises no
    // error here.
    if (name == u"data")
        return QByteArray::fromBase64(xml.readElementText().toLatin1());
    if (name == u"date") {
        QDateTime d = QDateTime::fromString(xml.readElementText().trimmed(), Qt::ISODateWithMs);
        if (!d.isValid())
            xml.raiseError(QStringLiteral("invalid date"));
        return d.toUTC();
    }
    xml.raiseError(QStringLiteral("unknown element <%1>").arg(name.toString()));
    return {};
}

void writeValue(QXmlStreamWriter& w, const QVariant& v)
{
    // QStringList has its own type id, so it is listed beside QVariantList; toList turns its items
    // into QString variants.
    switch (v.typeId()) {
    case QMetaType::QVariantMap: {
        w.writeStartElement(QStringLiteral("dict"));
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writeString(w, QStringLiteral("key"), it.key());
            writeValue(w, it.value());
        }
        w.writeEndElement();
        break;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        w.writeStartElement(QStringLiteral("array"));
        for (const QVariant& item : v.toList())
            writeValue(w, item);
        w.writeEndElement();
        break;
    }
    case QMetaType::Bool:
        w.writeEmptyElement(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    // Every integer width is written as <integer> and read back as qlonglong, so the original type
    // is not kept.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        w.writeTextElement(QStringLiteral("integer"), QString::number(v.toLongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits are enough for a double to read back as the same value.
        w.writeTextElement(QStringLiteral("real"), QString::number(v.toDouble(), 'g', 17));
        break;
    case QMetaType::QByteArray:
        w.writeTextElement(QStringLiteral("data"), QString::fromLatin1(v.toByteArray().toBase64()));
        break;
    case QMetaType::QDateTime:
        w.writeTextElement(QStringLiteral("date"), v.toDateTime().toUTC().toString(Qt::ISODateWithMs));
        break;
    default:
        writeString(w, QStringLiteral("string"), v.toString());
        break;
    }
}

} // namespace

PropertyListResult readPropertyList(const QByteArray& data)
{
    QXmlStreamReader xml(data);
    // The root element must be <plist>; its version attribute is not checked.
    if (!xml.readNextStartElement() || xml.name() != u"plist")
        return { {}, QStringLiteral("not a property list") };
    QVariant root;
    // An empty <plist/> yields an invalid QVariant and no error. Anything after the first value is
    // never read.
    if (xml.readNextStartElement())
        root = readValue(xml, 0);
    if (xml.hasError())
        return { {}, QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString()) };
    return { root, {} };
}

PropertyListResult readPropertyListFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { {}, QStringLiteral("%1: %2").arg(path, file.errorString()) };
    PropertyListResult result = readPropertyList(file.readAll());
    if (!result.ok())
        result.error = path + QStringLiteral(": ") + result.error;
    return result;
}

QByteArray writePropertyList(const QVariant& value, QString* error)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("plist"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writeValue(w, value);
    w.writeEndElement();
    w.writeEndDocument();
    if (w.hasError()) {
        // Half a file would stand in for the whole one: nothing is answered instead.
        if (error)
            *error = QStringLiteral("the property list could not be written whole");
        return {};
    }
    // Cleared on success, so a string the caller reuses does not keep an older message.
    if (error)
        error->clear();
    return out;
}

} // namespace penwick::platform
