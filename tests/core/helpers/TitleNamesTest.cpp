// The one rule by which a title becomes a file name, and the one by which it shows as a label.
#include "platform/FileNames.h"
#include "platform/VisibleText.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace penwick;

// Failures show the text, not its bytes.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The whole literal, NULs and all.
template <qsizetype N>
QString str(const char16_t (&text)[N])
{
    return QString::fromUtf16(text, N - 1);
}

} // namespace

TEST(TitleNames, ATitleBecomesANameAFolderTakesAndShows)
{
    const QString eAcute(200, QChar(0x00E9)); // 400 bytes
    const struct {
        QString title;
        QString name;
    } cases[] = {
        { str(u"Meeting notes"), str(u"Meeting notes.md") },
        { str(u"Untitled - 12/14/26 11:58"), str(u"Untitled - 12-14-26 11:58.md") },
        { str(u"/etc/passwd"), str(u"-etc-passwd.md") },
        { str(u".plan for monday"), str(u"plan for monday.md") },
        { str(u"...and then"), str(u"and then.md") },
        { str(u" . .hidden behind blanks"), str(u"hidden behind blanks.md") },
        { str(u"v1.2 draft."), str(u"v1.2 draft..md") },
        { str(u"one\ntwo\tthree\r"), str(u"one two three.md") },
        { str(u"nul\u0000bell\u0007del\u007Fc1\u0085ls\u2028ps\u2029end"), str(u"nul bell del c1 ls ps end.md") },
        { str(u"  padded  "), str(u"padded.md") },
        { QString(), str(u"Untitled.md") },
        { str(u"."), str(u"Untitled.md") },
        { str(u".."), str(u"Untitled.md") },
        { str(u" \n\t "), str(u"Untitled.md") },
        { eAcute, QString(124, QChar(0x00E9)) + str(u"….md") }, // one more would pass 255 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const QString name = platform::fileNameForTitle(c.title, QStringLiteral(".md"));
        EXPECT_EQ(name, c.name);
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << "a hidden name";
        EXPECT_FALSE(name.contains(QLatin1Char('/'))) << "a name that leads into folders";
        EXPECT_LE(platform::encodeFileName(name).size(), 255);
        // The same rule within any room, as a draft's name uses it after its unique start.
        const QString stem = platform::nameForTitle(c.title, 100);
        EXPECT_LE(platform::encodeFileName(stem).size(), 100);
        EXPECT_TRUE(c.name.startsWith(stem.endsWith(QChar(0x2026)) ? stem.chopped(1) : stem));
    }
}

TEST(TitleNames, ATitleShowsItsControlCharactersOnOneLine)
{
    // What breaks a line, makes a gap or reorders the text around it is written as an escape.
    const struct {
        QString title;
        QString shown;
    } cases[] = {
        { str(u"Plain title"), str(u"Plain title") },
        { str(u"one\ntwo\r\nthree"), str(u"one\\ntwo\\r\\nthree") },
        { str(u"tab\there"), str(u"tab\\there") },
        { str(u"ls\u2028ps\u2029nel\u0085end"), str(u"ls\\u2028ps\\u2029nel\\u0085end") },
        { str(u"nul\u0000bell\u0007esc\u001B"), str(u"nul\\u0000bell\\u0007esc\\u001B") },
        { str(u"del\u007F c1\u009B"), str(u"del\\u007F c1\\u009B") },
        { str(u"rtl-\u202Edm.txt"), str(u"rtl-\\u202Edm.txt") },
        { str(u"\u202A\u202B\u202C\u202D|\u2066\u2067\u2068\u2069|\u200E\u200F\u061C"),
            str(u"\\u202A\\u202B\\u202C\\u202D|\\u2066\\u2067\\u2068\\u2069|\\u200E\\u200F\\u061C") },
        { str(u"caf\u00E9 \U0001F600 / .hidden \u05E9\u05DC\u05D5\u05DD"), str(u"caf\u00E9 \U0001F600 / .hidden \u05E9\u05DC\u05D5\u05DD") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        QList<qsizetype> positions;
        const QString shown = platform::visibleText(c.title, &positions);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(platform::visibleText(shown), shown) << "shown twice, it stays";
        // Each character of the title begins where its shown form does.
        ASSERT_EQ(positions.size(), c.title.size() + 1);
        EXPECT_EQ(positions.last(), shown.size());
        for (qsizetype i = 0; i < c.title.size(); ++i) {
            if (positions[i + 1] - positions[i] == 1)
                EXPECT_EQ(shown[positions[i]], c.title[i]);
            else
                EXPECT_EQ(shown[positions[i]], QLatin1Char('\\'));
        }
    }
}
