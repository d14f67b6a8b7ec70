/*
 * Checks the editor and preview preference synchronizers against user defaults and the theme
 * folders that ThemeFoldersTest prepares. It covers margins derived from stored values for a frame
 * and window mode, margins stored and announced, theme and style lists delivered asynchronously,
 * and the paths, font and syntax styles read back from settings, including values of the wrong
 * type. List requests go through deliver, which proves that delivery comes later and on the main
 * thread. Counter counts the notifications of one name and records the object that posted them.
 */
#include "PrefsTestSupport.h"

#include "TestSupport.h"
#include "preferences/EditorPreferencesSynchronizer.h"
#include "preferences/PreviewPreferencesSynchronizer.h"
#include "platform/NotificationCenter.h"
#include "platform/StandardLocations.h"
#include "platform/UserDefaults.h"
#include "common/Notifications.h"
#include "common/EditorFontSize.h"
#include "common/Prefs.h"

#include <QApplication>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QWidget>

#include <cmath>
#include <limits>
#include <memory>

using namespace penwick;
using penwick::test::writeFile;

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

class SynchronizersTest : public test::ThemeFoldersTest {
protected:
    EditorPreferencesSynchronizer& editor() { return EditorPreferencesSynchronizer::sharedInstance(); }
    PreviewPreferencesSynchronizer& preview() { return PreviewPreferencesSynchronizer::sharedInstance(); }

    // Runs a list request and waits for its delivery; records the delivering thread.
    template <typename Request>
    ThemeItems deliver(Request request)
    {
        // The requester lives for the whole wait, so delivery is not dropped. A timeout leaves
        // result empty, which is recorded as a failure, and an empty list is returned.
        QObject requester;
        std::optional<ThemeItems> result;
        QThread* thread = nullptr;
        request(&requester, [&](const ThemeItems& items) {
            result = items;
            thread = QThread::currentThread();
        });
        EXPECT_FALSE(result) << "delivered before the request returned";
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        EXPECT_EQ(thread, qApp->thread());
        return result.value_or(ThemeItems {});
    }

    // Tags each item "name@user" when its path runs through a /.penwick/ folder and "name@shipped"
    // otherwise, so a list's order and origins compare as one string list.
    static QStringList labelled(const ThemeItems& items)
    {
        QStringList out;
        for (const ThemeItem& item : items)
            out << item.displayName() + "@" + (item.path().contains("/.penwick/") ? "user" : "shipped");
        return out;
    }
};

// count and object are declared before observation, so both are initialized before the observer
// that writes them starts. The lambda captures this, so a Counter must stay where it was built.
struct Counter {
    int count = 0;
    const void* object = nullptr;
    platform::Observation observation;
    explicit Counter(const QString& name)
        : observation(platform::NotificationCenter::defaultCenter().observe(name, nullptr, [this](const platform::Notification& n) {
            ++count;
            object = n.object;
        }))
    {
    }
};

} // namespace

TEST_F(SynchronizersTest, MarginOfAFrameUsesThePairOfTheWindowMode)
{
    // The stored value is a share of the frame: margin = dimension × value / 200. Normal (20, 10)
    // on 800×600 gives 80 and 30, full screen (30, 40) gives 120 and 120, and 801×601 gives 80.1
    // and 30.05.
    ASSERT_TRUE(editor().setPreferredFullScreenMargin(QSizeF(30, 40), QSizeF(20, 10)));
    const QRectF frame(15, 25, 800, 600); // the origin plays no part
    QWidget window;
    window.resize(800, 600);
    EXPECT_EQ(editor().getPreferredMarginForFrame(frame, &window), QSizeF(80, 30));
    auto* inner = new QWidget(&window);
    window.setWindowState(Qt::WindowFullScreen);
    // A child widget counts as full screen when its window is.
    EXPECT_EQ(editor().getPreferredMarginForFrame(frame, inner), QSizeF(120, 120));
    EXPECT_EQ(editor().getPreferredMarginForFrame(frame, false), QSizeF(80, 30));
    EXPECT_EQ(editor().getPreferredMarginForFrame(QRectF(0, 0, 801, 601), false), QSizeF(80.1, 30.05));
}

TEST_F(SynchronizersTest, MarginsReadFromTheSettingsStayWithinWhatCanBeShown)
{
    const QRectF frame(0, 0, 800, 600);
    struct Case {
        QVariant stored;
        double lr; // the left/right margin shown for an 800-wide frame
    };
    // Stored values are clamped to 0–90 before use. 90 gives 800 × 90 / 200 = 360, so 100 and
    // anything larger also give 360, negatives give 0, and 20 gives 80; text holding a number
    // reads as that number.
    const Case cases[] = {
        { QVariant(1e30), 360 },
        { QVariant(QStringLiteral("1e30")), 360 },
        { QVariant(-1e30), 0 },
        { QVariant(std::numeric_limits<qint64>::max()), 360 },
        { QVariant(std::numeric_limits<qint64>::min()), 0 },
        { QVariant(qint64(-5)), 0 },
        { QVariant(qint64(100)), 360 },
        { QVariant(qint64(90)), 360 },
        { QVariant(qint64(20)), 80 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        defaults().setValue(Prefs::EDITOR_NORMALSCREEN_LR_MARGIN, c.stored);
        defaults().setValue(Prefs::EDITOR_NORMALSCREEN_TB_MARGIN, c.stored);
        const QSizeF margin = editor().getPreferredMarginForFrame(frame, false);
        EXPECT_EQ(margin.width(), c.lr);
        // Both sides store the same value, so the height is the width scaled by 600/800.
        EXPECT_EQ(margin.height(), c.lr * 600 / 800);
    }
}

// Full screen (and so distraction-free mode) does not put the text against the screen's edges.
TEST_F(SynchronizersTest, TheBundledDefaultsLeaveRoomAroundTheTextInFullScreen)
{
    // Without the full-screen keys, the read falls back to the bundled defaults.
    for (const QString& key : { Prefs::EDITOR_FULLSCREEN_LR_MARGIN, Prefs::EDITOR_FULLSCREEN_TB_MARGIN })
        defaults().removeObject(key);
    const QRectF screen(0, 0, 1280, 1000);
    const QSizeF margin = editor().getPreferredMarginForFrame(screen, true);
    // On this 1280-wide screen that means 64 to 256.
    EXPECT_GE(margin.width(), screen.width() * 0.05);
    EXPECT_LE(margin.width(), screen.width() * 0.2);
    EXPECT_GE(margin.height(), 10);
}

TEST_F(SynchronizersTest, MarginsAreStoredTruncatedAndAnnouncedOnce)
{
    Counter changed(Notifications::EDITOR_MARGINS_CHANGED);
    // The first size is the full-screen pair and the second the normal one. Each value is cut
    // toward zero, 12.9 to 12 and -3.7 to -3, and stored as a 64-bit integer even when negative.
    ASSERT_TRUE(editor().setPreferredFullScreenMargin(QSizeF(12.9, -3.7), QSizeF(0.5, 99)));
    EXPECT_EQ(defaults().object(Prefs::EDITOR_FULLSCREEN_LR_MARGIN), QVariant(qint64(12)));
    EXPECT_EQ(defaults().integerForKey(Prefs::EDITOR_FULLSCREEN_TB_MARGIN), -3);
    EXPECT_EQ(defaults().integerForKey(Prefs::EDITOR_NORMALSCREEN_LR_MARGIN), 0);
    EXPECT_EQ(defaults().integerForKey(Prefs::EDITOR_NORMALSCREEN_TB_MARGIN), 99);
    // Four keys change, but only one notification is posted, with the synchronizer as its object.
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(changed.object, &editor());
}

TEST_F(SynchronizersTest, MarginsThatNoIntegerHoldsAreRefused)
{
    ASSERT_TRUE(editor().setPreferredFullScreenMargin(QSizeF(1, 2), QSizeF(3, 4)));
    Counter changed(Notifications::EDITOR_MARGINS_CHANGED);
    // None of these fits a qint64: NaN, the infinities, 2^63, -(2^63 + 2048), which is the next
    // double below -2^63, and 1e300. Any one of them in any of the four slots fails the whole
    // call, so nothing is stored, nothing is posted, and the earlier 1, 2, 3, 4 remain.
    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), 9223372036854775808.0, -9223372036854777856.0, 1e300 };
    for (double value : bad) {
        SCOPED_TRACE(value);
        for (int slot = 0; slot < 4; ++slot) {
            double v[4] = { 5, 6, 7, 8 };
            v[slot] = value;
            EXPECT_FALSE(editor().setPreferredFullScreenMargin(QSizeF(v[0], v[1]), QSizeF(v[2], v[3])));
        }
    }
    EXPECT_EQ(changed.count, 0);
    EXPECT_EQ(defaults().integerForKey(Prefs::EDITOR_FULLSCREEN_LR_MARGIN), 1);
    EXPECT_EQ(defaults().integerForKey(Prefs::EDITOR_NORMALSCREEN_TB_MARGIN), 4);

    // The ends of the range are still numbers.
    EXPECT_TRUE(editor().setPreferredFullScreenMargin(QSizeF(-9223372036854775808.0, 9223372036854774784.0), QSizeF(0, 0)));
    EXPECT_EQ(defaults().integerForKey(Prefs::EDITOR_FULLSCREEN_LR_MARGIN), std::numeric_limits<qint64>::min());
    EXPECT_EQ(defaults().integerForKey(Prefs::EDITOR_FULLSCREEN_TB_MARGIN), 9223372036854774784LL);
    EXPECT_EQ(changed.count, 1);
}

TEST_F(SynchronizersTest, ThemesArriveOnTheMainThreadSortedDescending)
{
    // Editor themes are the .txt files from both folders; Paper.css is left out.
    writeFile(shipped("Themes", "Alpha.txt"));
    writeFile(shipped("Themes", "beta.txt"));
    writeFile(userThemes() + "/Gamma.txt");
    writeFile(userThemes() + "/Paper.css"); // another kind
    const ThemeItems items = deliver([&](QObject* r, ThemeListCompletion c) { editor().getThemes(r, std::move(c)); });
    // Descending order compares character codes, so lowercase "beta" comes before "Gamma", and
    // "Gamma" before "Alpha".
    EXPECT_EQ(labelled(items), (QStringList { "beta@shipped", "Gamma@user", "Alpha@shipped" }));
}

TEST_F(SynchronizersTest, AUserThemeNamedLikeAShippedOneIsListedTwiceAndWins)
{
    writeFile(shipped("Themes", "Night.txt"));
    writeFile(userThemes() + "/Night.txt");
    const ThemeItems items = deliver([&](QObject* r, ThemeListCompletion c) { editor().getThemes(r, std::move(c)); });
    // Equal names keep both entries, shipped first, and resolving the name picks the user's file.
    EXPECT_EQ(labelled(items), (QStringList { "Night@shipped", "Night@user" }));
    defaults().setValue(Prefs::EDITOR_THEME_NAME, "Night");
    EXPECT_EQ(editor().getPreferredThemePath(), userThemes() + "/Night.txt");
}

TEST_F(SynchronizersTest, ARequesterGoneBeforeDeliveryGetsNothing)
{
    writeFile(shipped("Themes", "Alpha.txt"));
    bool called = false;
    {
        QObject requester;
        editor().getThemes(&requester, [&](const ThemeItems&) { called = true; });
        preview().getStyles(&requester, [&](const ThemeItems&) { called = true; });
    }
    // Waiting for the global thread pool and then delivering posted events gives any pending
    // delivery its chance to run; none reaches a requester that was destroyed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST_F(SynchronizersTest, PreferredThemePath)
{
    writeFile(shipped("Themes", "Penwick Light.txt"));
    const QString outside = test::temporaryFolder() + "/My Theme.txt";
    writeFile(outside);
    struct Case {
        QVariant stored;
        std::optional<QString> expected;
    };
    // A name resolves to the shipped file of that name, a path to an existing file to itself, and
    // a path to no file to nothing. A missing value, or one that is not a string, falls back to
    // the shipped default theme.
    const Case cases[] = {
        { QVariant(), shipped("Themes", "Penwick Light.txt") }, // nothing stored: the shipped setting
        { QVariant(42), shipped("Themes", "Penwick Light.txt") }, // not a string: the shipped setting
        { QVariant(QStringList { outside }), shipped("Themes", "Penwick Light.txt") },
        { "Penwick Light", shipped("Themes", "Penwick Light.txt") },
        { outside, outside },
        { "/no/such/theme.txt", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        defaults().setValue(Prefs::EDITOR_THEME_NAME, c.stored);
        EXPECT_EQ(editor().getPreferredThemePath(), c.expected);
    }
}

TEST_F(SynchronizersTest, FontFromFamilyAndSize)
{
    EXPECT_EQ(editor().getPreferredFontFamily(), "Helvetica");
    QFont font = editor().getPreferredFont();
    EXPECT_EQ(font.family(), "Helvetica");
    EXPECT_EQ(font.pointSizeF(), EditorFontSize::ActualSize); // the shipped size

    defaults().setValue(Prefs::EDITOR_FONTFAMILY, "DejaVu Sans Mono");
    defaults().setValue(Prefs::EDITOR_FONTSIZE, 13.5);
    font = editor().getPreferredFont();
    EXPECT_EQ(font.family(), "DejaVu Sans Mono");
    EXPECT_EQ(font.pointSizeF(), 13.5);

    // A negative size is not used; the font takes the application font's size instead.
    defaults().setValue(Prefs::EDITOR_FONTSIZE, -4);
    EXPECT_EQ(editor().getPreferredFont().pointSizeF(), QApplication::font().pointSizeF());
}

TEST_F(SynchronizersTest, PreviewStylesAndTheirResolution)
{
    // Preview styles are the .css files. A user file that shares a shipped name is listed after
    // the shipped one, and an editor theme is left out.
    writeFile(shipped("CSS", "GitHub.css"));
    writeFile(shipped("CSS", "Clean.css"));
    writeFile(userThemes() + "/GitHub.css");
    writeFile(userThemes() + "/zen.css");
    writeFile(userThemes() + "/Night.txt"); // an editor theme
    const ThemeItems items = deliver([&](QObject* r, ThemeListCompletion c) { preview().getStyles(r, std::move(c)); });
    EXPECT_EQ(labelled(items), (QStringList { "zen@user", "GitHub@shipped", "GitHub@user", "Clean@shipped" }));

    const QString outside = test::temporaryFolder() + "/Print.css";
    writeFile(outside);
    struct Case {
        QVariant stored;
        std::optional<QString> expected;
    };
    // With nothing stored there is no path. A name resolves to the user's copy before the shipped
    // one, and an editor theme's name finds nothing.
    const Case cases[] = {
        { QVariant(), std::nullopt },
        { "GitHub", userThemes() + "/GitHub.css" },
        { "Clean", shipped("CSS", "Clean.css") },
        { outside, outside },
        { "Night", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        defaults().setValue(Prefs::PREVIEW_STYLE_NAME, c.stored);
        EXPECT_EQ(preview().getPreferredStylePath(), c.expected);
    }
}

TEST_F(SynchronizersTest, AValueOfTheWrongTypeReadsAsTheShippedDefault)
{
    writeFile(shipped("Themes", "Penwick Light.txt"));
    writeFile(shipped("CSS", "Penwick.css"));
    const QString theme = shipped("Themes", "Penwick Light.txt");
    const QString style = shipped("CSS", "Penwick.css");
    // A list, a map, bytes and a boolean are not names, so theme, style and font family all read
    // as the shipped defaults.
    const QVariantList wrong = { QVariant(QStringList { "Penwick Dark" }), QVariant(QVariantMap { { "size", 20 } }),
        QVariant(QByteArray("x")), QVariant(true) };
    for (const QVariant& value : wrong) {
        SCOPED_TRACE(value.typeName());
        defaults().setValue(Prefs::EDITOR_THEME_NAME, value);
        defaults().setValue(Prefs::PREVIEW_STYLE_NAME, value);
        defaults().setValue(Prefs::EDITOR_FONTFAMILY, value);
        EXPECT_EQ(editor().getPreferredThemePath(), theme);
        EXPECT_EQ(preview().getPreferredStylePath(), style);
        EXPECT_EQ(editor().getPreferredFontFamily(), "Helvetica");
    }
    for (const QVariant& value : { QVariant(7), QVariant(2.5) }) { // a name stored as a number
        defaults().setValue(Prefs::EDITOR_THEME_NAME, value);
        defaults().setValue(Prefs::PREVIEW_STYLE_NAME, value);
        EXPECT_EQ(editor().getPreferredThemePath(), theme);
        EXPECT_EQ(preview().getPreferredStylePath(), style);
    }

    struct Size {
        QVariant stored;
        double expected;
    };
    // A font size is used only when it is a number, or text that parses as one after trimming ("
    // 18 " gives 18); anything else gives the shipped size, and EditorFontSize::stored agrees with
    // the font.
    const Size sizes[] = {
        { QVariant("large"), EditorFontSize::ActualSize }, // text that is no number
        { QVariant(QVariantList { 18 }), EditorFontSize::ActualSize },
        { QVariant(QVariantMap {}), EditorFontSize::ActualSize },
        { QVariant(" 18 "), 18.0 }, // a number written as text is still the number
        { QVariant(qint64(20)), 20.0 },
    };
    for (const Size& c : sizes) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        defaults().setValue(Prefs::EDITOR_FONTSIZE, c.stored);
        EXPECT_EQ(editor().getPreferredFont().pointSizeF(), c.expected);
        EXPECT_EQ(EditorFontSize::stored(), c.expected);
    }
    // Removed so that later tests read the shipped values.
    for (const QString& key : { Prefs::EDITOR_THEME_NAME, Prefs::PREVIEW_STYLE_NAME, Prefs::EDITOR_FONTFAMILY, Prefs::EDITOR_FONTSIZE })
        defaults().removeObject(key);
}

TEST_F(SynchronizersTest, SyntaxStylesNameShippedPrismSheets)
{
    // Switches to the built resources, where the syntax sheets live.
    useBuiltResources();
    const QStringList styles = PreviewPreferencesSynchronizer::getSyntaxStyles();
    EXPECT_EQ(styles, (QStringList { "prism-coy", "prism-dark", "prism-default", "prism-funky", "prism-okaidia",
                          "prism-twilight", "prism-solarized" }));
    // Every listed name has a sheet in the resources' prismjs/CSS folder, and each sheet has a
    // rule for language-tagged code.
    for (const QString& style : styles) {
        SCOPED_TRACE(style.toStdString());
        QFile sheet(platform::resourcesDirectory() + "/prismjs/CSS/" + style + ".css");
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        EXPECT_TRUE(sheet.readAll().contains("code[class*=\"language-\"]"));
    }
    // A fresh install's registered style is one of them.
    EXPECT_TRUE(styles.contains(defaults().stringForKey(Prefs::PREVIEW_SYNTAX_STYLE)));
}
