/*
 * Tests writing a QVariantMap as an XML property list and reading it back. Every value kind must
 * round-trip, and malformed input or nesting that is too deep must give an error result. Strings
 * that XML cannot carry as they are (lone surrogates, control characters, carriage returns, U+FFFE
 * and U+FFFF) must come back exactly. Such strings are written with escaped="true" and backslash
 * escapes. Ordinary strings, and strings in files without that attribute, are plain text, so older
 * files keep loading.
 */
#include "platform/PropertyList.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace penwick::platform;

TEST(PropertyList, RoundTripsEveryKind)
{
    const QVariantMap value {
        { "string", QStringLiteral("a <b> & \u00e9") },
        { "integer", qlonglong(-42) },
        { "real", 2.5 },
        { "yes", true },
        { "no", false },
        { "data", QByteArray("\x00\x01\xff", 3) },
        { "date", QDateTime(QDate(2026, 12, 10), QTime(13, 30, 0, 250), Qt::UTC) },
        { "list", QVariantList { 1LL, QStringLiteral("two"), QVariantMap { { "three", 3LL } } } },
        { "empty", QVariantMap() },
    };
    // The whole map, with a nested list, an inner map, an empty map and a UTC date with
    // milliseconds, must compare equal after one write and one read.
    const PropertyListResult back = readPropertyList(writePropertyList(value));
    ASSERT_TRUE(back.ok()) << qPrintable(back.error);
    EXPECT_EQ(back.value.toMap(), value);
}

TEST(PropertyList, MalformedInputGivesAnError)
{
    // Covers empty input, a wrong root, a key with no value, a non-numeric integer, a value with
    // no key and an unknown element.
    for (const char* bad : { "", "<notplist/>", "<plist><dict><key>a</key></dict></plist>",
                             "<plist><integer>x</integer></plist>", "<plist><dict><string>v</string></dict></plist>",
                             "<plist><dict><key>a</key><strange/></dict></plist>" }) {
        EXPECT_FALSE(readPropertyList(bad).ok()) << bad;
    }
}

TEST(PropertyList, NestingIsBoundedFarAboveRealFiles)
{
    // When closed is false, the arrays and the plist are left open, so the reader meets the depth
    // limit before the end of the input.
    const auto nested = [](int depth, bool closed) {
        QByteArray xml = "<plist>";
        for (int i = 0; i < depth; ++i)
            xml += "<array>";
        xml += "<string>leaf</string>";
        for (int i = 0; closed && i < depth; ++i)
            xml += "</array>";
        return closed ? xml + "</plist>" : xml;
    };
    // A hundred levels read back whole, the leaf at the bottom.
    const PropertyListResult deep = readPropertyList(nested(100, true));
    ASSERT_TRUE(deep.ok()) << qPrintable(deep.error);
    QVariant v = deep.value;
    // Each level is a list of one element, and value(0) steps down into it.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(v.typeId(), QMetaType::QVariantList);
        v = v.toList().value(0);
    }
    EXPECT_EQ(v.toString(), "leaf");
    // Beyond the bound the file is refused with a message saying why.
    for (const auto& [depth, closed] : { std::pair { 50000, true }, std::pair { 100000, false } }) {
        const PropertyListResult refused = readPropertyList(nested(depth, closed));
        EXPECT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error.contains("nested")) << qPrintable(refused.error);
    }
}

namespace {
// Strings a file name can hold that XML cannot carry as they are, beside ordinary ones.
const std::pair<const char*, QString> kUnusualStrings[] = {
    { "byte that is not UTF-8", QStringLiteral("/tmp/badroot") + QChar(0xDCFF) },
    { "two such bytes in a row", QString(QChar(0xDC80)) + QChar(0xDCFE) + QStringLiteral("x") },
    { "control character", QStringLiteral("/tmp/a\x01" "b") },
    { "every C0 control", [] { QString s; for (char16_t c = 1; c < 0x20; ++c) s += QChar(c); return s; }() },
    { "carriage return", QStringLiteral("line\r\nnext\rlast") },
    { "U+FFFE and U+FFFF", QString(QChar(0xFFFE)) + QChar(0xFFFF) },
    { "lone high surrogate at the end", QStringLiteral("end") + QChar(0xD83D) },
    { "backslashes beside an escape", QStringLiteral("\\u0041\\") + QChar(0xDC81) + QStringLiteral("\\\\") },
    { "pair of surrogates (an emoji) beside a lone one", QStringLiteral("\U0001F600") + QChar(0xDCA0) },
    { "ordinary with backslash", QStringLiteral("C:\\u0041\\path") },
    { "tab, line feed, spaces", QStringLiteral("  a\tb\nc  ") },
    { "markup", QStringLiteral("<string></> & \"'") },
};
} // namespace

TEST(PropertyList, EveryStringReadsBackExactlyAsValueAndAsKey)
{
    for (const auto& [name, text] : kUnusualStrings) {
        SCOPED_TRACE(name);
        // Each string is used as a top-level key and value, inside a list, and as a key of a map
        // nested in that list. The "after" key checks that reading carries on past it.
        const QVariantMap value { { text, text }, { "list", QVariantList { text, QVariantMap { { text, 1LL } } } }, { "after", "kept" } };
        QString error;
        // The writer reports problems through the error pointer, and none is expected for these
        // strings.
        const QByteArray xml = writePropertyList(value, &error);
        ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
        const PropertyListResult back = readPropertyList(xml);
        ASSERT_TRUE(back.ok()) << qPrintable(back.error) << "\n" << xml.constData();
        EXPECT_EQ(back.value.toMap(), value) << xml.constData();
    }
}

TEST(PropertyList, OrdinaryStringsAreWrittenAsTheyAre)
{
    // Neither the e-acute nor the backslash makes a string escaped: the e-acute is plain UTF-8 and
    // the backslash is written as it is.
    const QByteArray xml = writePropertyList(QVariantMap { { "path", QStringLiteral("/home/a/Notes \u00e9\\x") } });
    EXPECT_TRUE(xml.contains("<key>path</key>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<string>/home/a/Notes \xc3\xa9\\x</string>")) << xml.constData();
    // Only a string XML cannot carry is marked, and it stays readable text.
    const QByteArray marked = writePropertyList(QVariantMap { { "path", QStringLiteral("bad") + QChar(0xDCFF) } });
    // The lone surrogate becomes a backslash-u escape with four hex digits, inside a string marked
    // escaped.
    EXPECT_TRUE(marked.contains("<string escaped=\"true\">bad\\udcff</string>")) << marked.constData();
}

TEST(PropertyList, FilesWrittenBeforeStillLoad)
{
    // A file as earlier versions wrote it: backslashes and "\u" in plain strings are text.
    const PropertyListResult old = readPropertyList(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "    <key>lastSessionFolders</key>\n    <array>\n        <string>/home/a/x\\udcff\\\\</string>\n    </array>\n"
        "</dict>\n</plist>\n");
    ASSERT_TRUE(old.ok()) << qPrintable(old.error);
    // Without the escaped attribute, the backslash sequences are read literally rather than
    // unescaped.
    EXPECT_EQ(old.value.toMap().value("lastSessionFolders").toList().value(0).toString(), QStringLiteral("/home/a/x\\udcff\\\\"));
}

TEST(PropertyList, AnEscapedStringThatIsDamagedIsAnError)
{
    // Inside an escaped string each of these is refused: too few hex digits, an unknown escape
    // letter, a trailing backslash, a non-hex digit, and a sign among the digits.
    for (const char* bad : { "\\u12", "\\x", "\\", "\\u12g4", "a\\u+123" }) {
        const QByteArray xml = QByteArray("<plist><string escaped=\"true\">") + bad + "</string></plist>";
        EXPECT_FALSE(readPropertyList(xml).ok()) << bad;
    }
}
