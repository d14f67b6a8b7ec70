/*
 * Tests a spell checker over hunspell dictionaries and a continuous checker that marks misspelt
 * words in a text view. The SpellChecker tests call it directly for misspelt ranges, suggestions
 * and dictionary lookup. The ContinuousSpellChecker tests attach it to a fresh 500 by 300 shown
 * view and check what it reports. They also count strong red pixels in a grab of the view, to tell
 * whether marks are painted and where. Marks appear only after setEnabled(true) and a check of the
 * visible text; edits are followed by further checks once the event loop runs.
 */
#include "platform/text/ContinuousSpellChecker.h"
#include "platform/text/SpellChecker.h"
#include "platform/text/TextView.h"
#include "platform/text/UndoManager.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QRegion>
#include <QScrollBar>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>

namespace penwick::test {
namespace {

using platform::ContinuousSpellChecker;
using platform::SpellChecker;
using platform::TextRange;
using platform::TextRanges;

// A function-local static, so it is built on the first call and shared by every test. When no
// en_US dictionary is found it is built from a default QString path, and the availability
// assertion below reports the missing package.
SpellChecker& english()
{
    static SpellChecker checker(SpellChecker::dictionaryPathFor(QStringLiteral("en_US"),
        SpellChecker::dictionaryDirectories()).value_or(QString()));
    return checker;
}

TEST(SpellChecker, FindsMisspeltWordsAndSuggestsCorrections)
{
    SpellChecker& checker = english();
    ASSERT_TRUE(checker.isAvailable()) << "hunspell-en-us is not installed";
    EXPECT_EQ(checker.language(), QStringLiteral("en_US"));
    EXPECT_FALSE(checker.isCorrect(QStringLiteral("teh")));
    EXPECT_TRUE(checker.isCorrect(QStringLiteral("the")));
    EXPECT_TRUE(checker.isCorrect(QStringLiteral("don't")));
    EXPECT_TRUE(checker.suggestions(QStringLiteral("teh")).contains(QStringLiteral("the")));

    struct Case {
        const char* text;
        TextRanges expected;
    };
    // Ranges are (location, length) in UTF-16 units. In "teh\nqwzx" the newline sits at 3, so qwzx
    // starts at 4. In the quoted case the curly-quoted teh starts at 11, after the ten characters
    // "'teh' and ". Tokens mixing letters with digits, dots or an underscore are never reported.
    const Case cases[] = {
        { "the cat", {} },
        { "I saw teh cat", { TextRange(6, 3) } },
        { "teh\nqwzx", { TextRange(0, 3), TextRange(4, 4) } },
        { "'teh' and \u2018teh\u2019", { TextRange(1, 3), TextRange(11, 3) } },
        { "x86 tehh2 snake_caes 3.14", {} },
        { "", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(checker.misspelledWords(QString::fromUtf8(c.text)), c.expected) << c.text;
    // The second argument offsets every range: teh at 2 in "a teh" is reported at 102.
    EXPECT_EQ(checker.misspelledWords(QStringLiteral("a teh"), 100), TextRanges({ TextRange(102, 3) }));
}

TEST(SpellChecker, PicksTheUsersLanguageElseAnyOfTheLanguageElseEnglish)
{
    const QString dir = temporaryFolder();
    for (const char* name : { "fr_FR", "en_US" }) {
        for (const char* ext : { ".aff", ".dic" }) {
            QFile file(dir + QLatin1Char('/') + QLatin1String(name) + QLatin1String(ext));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Each fake dictionary is an affix file that only sets the encoding and a word list
            // holding one word, mot.
            file.write(QByteArray(ext) == ".aff" ? "SET UTF-8\n" : "1\nmot\n");
        }
    }
    struct Case {
        const char* locale;
        const char* expected;
    };
    // The cases cover an exact match, the same language in another region (fr_CA finds fr_FR), an
    // unknown language, and the C and empty locales, which all fall back to en_US. The path
    // returned is the directory plus the language name, with no extension.
    const Case cases[] = {
        { "fr_FR", "fr_FR" }, { "fr_CA", "fr_FR" }, { "de_DE", "en_US" }, { "C", "en_US" }, { "", "en_US" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpellChecker::dictionaryPathFor(QLatin1String(c.locale), { dir }),
            dir + QLatin1Char('/') + QLatin1String(c.expected))
            << c.locale;
    }
    // With no dictionary in any given directory, no path is returned.
    EXPECT_EQ(SpellChecker::dictionaryPathFor(QStringLiteral("fr_FR"), { dir + QStringLiteral("/missing") }), std::nullopt);

    SpellChecker french(dir + QStringLiteral("/fr_FR"));
    EXPECT_TRUE(french.isAvailable());
    EXPECT_TRUE(french.isCorrect(QStringLiteral("mot")));
    EXPECT_FALSE(french.isCorrect(QStringLiteral("word")));

    // A checker with no dictionary accepts every word and so reports no ranges.
    SpellChecker none(dir + QStringLiteral("/missing"));
    EXPECT_FALSE(none.isAvailable());
    EXPECT_TRUE(none.isCorrect(QStringLiteral("qwzx")));
    EXPECT_TRUE(none.misspelledWords(QStringLiteral("qwzx")).isEmpty());
}

// A pixel counts as part of a mark when red is above 180 and green and blue are both below 110, so
// black text and a white background never count.
bool isMarkRed(QRgb p) { return qRed(p) > 180 && qGreen(p) < 110 && qBlue(p) < 110; }

// Pixels of the red wave in a rendering of the view.
int redPixels(QWidget* view)
{
    const QImage image = view->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += isMarkRed(image.pixel(x, y));
    return count;
}

// Each test gets a new view; the continuous checker starts disabled, as the first test relies on.
class ContinuousSpellingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<platform::TextView>();
        view->resize(500, 300);
        view->show();
        spelling = new ContinuousSpellChecker(view.get(), &english());
    }

    // Checks right after setting the text, so tests need not wait for a queued check.
    void setText(const QString& text)
    {
        view->setString(text);
        spelling->checkVisibleText();
    }

    // The centre of the caret at a position, moved 2 pixels right so it falls on the character
    // after it. For example, pointOf(7) lands inside teh, which spans 6 to 9.
    QPoint pointOf(qsizetype position)
    {
        QTextCursor cursor(view->document());
        cursor.setPosition(int(position));
        return view->cursorRect(cursor).center() + QPoint(2, 0);
    }

    std::unique_ptr<platform::TextView> view;
    ContinuousSpellChecker* spelling = nullptr;
};

TEST_F(ContinuousSpellingTest, UnderlinesMisspeltWordsOnlyWhileOn)
{
    setText(QStringLiteral("I saw teh cat"));
    EXPECT_TRUE(spelling->misspelledRanges().isEmpty());
    EXPECT_EQ(redPixels(view.get()), 0);

    spelling->setEnabled(true);
    spelling->checkVisibleText();
    EXPECT_EQ(spelling->misspelledRanges(), TextRanges({ TextRange(6, 3) }));
    EXPECT_GT(redPixels(view.get()), 3);

    // Turning it off drops the ranges and the marks painted in the view.
    spelling->setEnabled(false);
    EXPECT_TRUE(spelling->misspelledRanges().isEmpty());
    EXPECT_EQ(redPixels(view.get()), 0);
}

TEST_F(ContinuousSpellingTest, ChecksAgainAfterEditsAndMarksFollowTheText)
{
    spelling->setEnabled(true);
    setText(QStringLiteral("I saw teh cat"));
    view->setSelectedRange(TextRange(0, 0));
    // Inserting the five characters of "Yes, " moves teh from 6 to 11 before any new check runs.
    view->insertText(QStringLiteral("Yes, "));
    // Before the next check the mark has moved with the text ...
    EXPECT_EQ(spelling->misspelledRanges(), TextRanges({ TextRange(11, 3) }));
    // ... and the check follows once the event loop runs.
    view->setSelectedRange(TextRange(view->textLength(), 0));
    view->insertText(QStringLiteral(" adn"));
    ASSERT_TRUE(waitUntil([&] { return spelling->misspelledRanges().size() == 2; }));
    EXPECT_EQ(spelling->misspelledRanges().last(), TextRange(19, 3));
}

TEST_F(ContinuousSpellingTest, AddressesAndSkippedRangesAreLeftAlone)
{
    spelling->setEnabled(true);
    // The skip callback covers the first nine characters, the backticked span up to its closing
    // backtick, so qwzx and teh inside it are not checked.
    spelling->setSkipRanges([](TextRange) { return TextRanges({ TextRange(0, 9) }); });
    // A long run without spaces (a hash, base64, a minified script) holds no words.
    const QString text = QStringLiteral("`qwzx teh` see https://exampel.org/teh or www.qwzx.com and mial@exampel.org; ")
        + QStringLiteral("teh/").repeated(30) + QStringLiteral(" teh");
    setText(text);
    // Only the final standalone teh is marked. The URL, the www host, the mail address and the
    // long run of "teh/" are all left alone.
    EXPECT_EQ(spelling->misspelledRanges(), TextRanges({ TextRange(text.lastIndexOf(QStringLiteral("teh")), 3) }));
}

TEST_F(ContinuousSpellingTest, MarksAddNoUndoStepAndNoChange)
{
    spelling->setEnabled(true);
    setText(QStringLiteral("teh qwzx"));
    int changes = 0;
    QObject::connect(view.get(), &platform::TextView::textDidChange, [&] { ++changes; });
    // Marks must not be stored in the document. The undo count, textDidChange and the block
    // layouts' formats must all stay as they were.
    const int undoCount = view->undoManager()->undoCount();
    spelling->checkVisibleText();
    view->repaint();
    EXPECT_EQ(view->undoManager()->undoCount(), undoCount);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(view->undoManager()->canUndo());
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        EXPECT_TRUE(b.layout()->formats().isEmpty());
}

TEST_F(ContinuousSpellingTest, ASuggestionFromTheMenuReplacesTheWordAsOneUndoStep)
{
    spelling->setEnabled(true);
    setText(QStringLiteral("I saw teh cat"));
    view->setSelectedRange(TextRange(13, 0));
    view->insertText(QStringLiteral("s"));
    QApplication::processEvents(); // the typing's undo group closes with its event
    spelling->checkVisibleText();
    const int stepsBefore = view->undoManager()->undoCount();

    QMenu menu;
    menu.addAction(QStringLiteral("Cut"));
    // Suggestions are added before the menu's existing actions, so Cut stays last; the return
    // value is how many were added.
    const int added = spelling->addSuggestions(&menu, pointOf(7));
    ASSERT_GT(added, 0);
    QAction* the = nullptr;
    for (QAction* a : menu.actions())
        if (a->text() == QStringLiteral("the"))
            the = a;
    ASSERT_NE(the, nullptr);
    EXPECT_EQ(menu.actions().last()->text(), QStringLiteral("Cut"));
    the->trigger();
    QApplication::processEvents();
    EXPECT_EQ(view->string(), QStringLiteral("I saw the cats"));
    EXPECT_TRUE(spelling->misspelledRanges().isEmpty());
    // The replacement counts as exactly one undo step, and a single undo restores the misspelt
    // word.
    EXPECT_EQ(view->undoManager()->undoCount(), stepsBefore + 1);
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("I saw teh cats"));

    // Nothing is offered away from a misspelt word.
    QMenu plain;
    EXPECT_EQ(spelling->addSuggestions(&plain, pointOf(1)), 0);
    EXPECT_TRUE(plain.actions().isEmpty());
}

// An image pasted as a data URI: two megabytes of base64 on one line, then prose.
QString dataUriText()
{
    // The 64 characters of base64, so the run holds no spaces and no words.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QString data;
    data.reserve(2 * 1024 * 1024);
    quint32 state = 7;
    while (data.size() < 2 * 1024 * 1024) {
        // The state evolves from a fixed seed, so the data is the same on each run. Its bits from
        // 24 up, taken modulo 64, pick the next character.
        state = state * 1664525u + 1013904223u;
        data += QLatin1Char(alphabet[(state >> 24) % 64]);
    }
    // The whole payload lies on one paragraph between the image prefix and its closing bracket; a
    // blank line then separates the prose holding wrod.
    return QStringLiteral("![shot](data:image/png;base64,") + data + QStringLiteral(")\n\nA wrod after it.\n");
}

TEST_F(ContinuousSpellingTest, ALineOfMegabytesCostsWhatIsOnScreenAndTheWordAfterItIsMarked)
{
    spelling->setEnabled(true);
    const QString text = dataUriText();
    // steps() is a running counter, so the cost of this test is measured as a difference.
    const qint64 stepsBefore = spelling->steps();
    view->setString(text);
    QApplication::processEvents();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum()); // to the end
    QApplication::processEvents();
    spelling->checkVisibleText();
    const int marked = redPixels(view.get()); // paints the view and its marks
    // Checking the whole line reads its two million characters, and placing marks line by line
    // walks its tens of thousands of laid-out lines; what is on screen is a few thousand
    // characters on a few dozen lines, for each of the few checks and paints here.
    const qint64 steps = spelling->steps() - stepsBefore;
    EXPECT_GT(steps, 0);
    // The bound is far below the two million characters of the line, so work must track what is
    // shown rather than the paragraph.
    EXPECT_LT(steps, 25000) << "the view's layout has " << view->document()->firstBlock().layout()->lineCount() << " lines";
    EXPECT_EQ(spelling->misspelledRanges(), TextRanges({ TextRange(text.indexOf(QStringLiteral("wrod")), 4) }));
    EXPECT_GT(marked, 3);

    // In the middle of the line nothing is a word.
    view->setSelectedRange(TextRange(text.size() / 2, 0));
    view->ensureCursorVisible();
    QApplication::processEvents();
    spelling->checkVisibleText();
    EXPECT_TRUE(spelling->misspelledRanges().isEmpty());
    EXPECT_EQ(redPixels(view.get()), 0);
}

TEST_F(ContinuousSpellingTest, MarksFollowTheirWordsOnWrappedLines)
{
    spelling->setEnabled(true);
    // Short words wrap a paragraph over many lines; each misspelt word is found where it
    // stands, on whichever line it fell, with the paragraph's top in view and scrolled far
    // above it (where the marks are placed from the view's own scrolling, with no hit test).
    const struct {
        const char* name;
        int words;
        double scrolled; // of the scroll bar's range
    } cases[] = { { "a paragraph in view", 60, 0 }, { "a long paragraph scrolled down", 3000, 0.6 } };
    for (const auto& c : cases) {
        QString text;
        for (int i = 0; i < c.words; ++i)
            text += i % 7 == 3 ? QStringLiteral("teh ") : QStringLiteral("the cat ");
        setText(text);
        ASSERT_GT(view->document()->firstBlock().layout()->lineCount(), 3) << c.name;
        view->verticalScrollBar()->setValue(int(view->verticalScrollBar()->maximum() * c.scrolled));
        QApplication::processEvents();
        spelling->checkVisibleText();
        const QRect viewport = view->viewport()->rect();
        const QPoint offset = view->viewport()->mapTo(view.get(), QPoint(0, 0));
        // The words wholly in view, each with the band its mark lies in.
        TextRanges expected;
        QRegion under;
        std::vector<QRect> bands;
        for (qsizetype at = text.indexOf(QStringLiteral("teh")); at >= 0; at = text.indexOf(QStringLiteral("teh"), at + 1)) {
            QTextCursor from(view->document());
            from.setPosition(int(at));
            QTextCursor to(view->document());
            to.setPosition(int(at + 3));
            const QRect a = view->cursorRect(from);
            const QRect b = view->cursorRect(to);
            // Words cut off above or below the viewport are skipped, since only words wholly in
            // view are expected to be checked.
            if (a.top() < viewport.top() || a.bottom() > viewport.bottom())
                continue;
            // Equal tops for the carets before and after the word show it did not wrap across two
            // lines.
            ASSERT_EQ(a.top(), b.top()) << c.name;
            expected.append(TextRange(at, 3));
            // The band runs from just left of the word's first caret to just right of its last, a
            // few pixels about the caret's bottom. It is moved into view coordinates because grab
            // covers the whole view, not only its viewport.
            bands.push_back(QRect(QPoint(a.left() - 1, a.bottom() - 4), QPoint(b.left() + 2, a.bottom() + 2)).translated(offset));
            under += bands.back();
        }
        ASSERT_GT(expected.size(), 3) << c.name;
        for (const TextRange& word : expected)
            EXPECT_TRUE(spelling->misspelledRanges().contains(word)) << c.name << " " << word.location;
        // Each mark lies under its word, and nothing red lies anywhere else.
        const QImage image = view->grab().toImage();
        for (size_t i = 0; i < bands.size(); ++i) {
            int red = 0;
            for (int y = bands[i].top(); y <= bands[i].bottom(); ++y)
                for (int x = bands[i].left(); x <= bands[i].right(); ++x)
                    red += isMarkRed(image.pixel(x, y));
            EXPECT_GT(red, 3) << c.name << " " << expected[qsizetype(i)].location;
        }
        // Any red pixel outside every band counts as stray; there must be none.
        int stray = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                stray += isMarkRed(image.pixel(x, y)) && !under.contains(QPoint(x, y));
        EXPECT_EQ(stray, 0) << c.name;
    }
}

} // namespace
} // namespace penwick::test
