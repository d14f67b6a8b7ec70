/*
 * Drives IndividualDocumentStyler against two real QMenus: one of editor themes and one of preview
 * styles. SetUp fills the theme folders with three theme files and two CSS files, split between
 * the shipped and user folders. Each test sets the global choices in UserDefaults first, then
 * start() builds the styler and waits for both menus to fill. Document switches reach the styler
 * only as DOCUMENT_SELECTED posts on the default NotificationCenter, and a chosen entry answers
 * with its own notification, which Posted records. shown() reads each menu back as a text list, so
 * one expectation covers titles, separators and check marks together.
 */
#include "PrefsTestSupport.h"

#include "TestSupport.h"
#include "preferences/IndividualDocumentStyler.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "common/Notifications.h"
#include "common/Prefs.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <memory>

using namespace penwick;
using penwick::test::writeFile;

namespace {

// Shorthand for the shared store whose EDITOR_THEME_NAME and PREVIEW_STYLE_NAME values the tests
// write. AGlobalChangeRetitlesTheDefaultAndKeepsTheChecks shows the styler reacts to a later write
// here without an event-loop turn.
platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// Each entry as "title" with "*" for a check mark, "-" for a separator.
QStringList shown(const QMenu& menu)
{
    QStringList out;
    for (QAction* a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isChecked() ? QStringLiteral("*") : QString()));
    return out;
}

QAction* entry(const QMenu& menu, const QString& title)
{
    for (QAction* a : menu.actions())
        if (a->text() == title)
            return a;
    // Records a non-fatal failure naming the missing title and returns null; a caller that must go
    // on checks the result, as AFreshProfileHasTheDefaultEntryOfTheShippedTheme does with
    // ASSERT_NE.
    ADD_FAILURE() << "no entry " << title.toStdString();
    return nullptr;
}

// Builds on ThemeFoldersTest, whose shipped() and userThemes() give the folders. The menus are
// declared before the styler, so the styler is destroyed first while both menus still exist.
class StylerTest : public test::ThemeFoldersTest {
protected:
    void SetUp() override
    {
        test::ThemeFoldersTest::SetUp();
        // Listed in descending order these come out as beta, Gamma, Alpha: the order follows
        // character codes, where lower-case b ranks above upper-case G and A.
        writeFile(shipped("Themes", "Alpha.txt"));
        writeFile(shipped("Themes", "beta.txt"));
        writeFile(userThemes() + "/Gamma.txt");
        writeFile(shipped("CSS", "Clean.css"));
        writeFile(userThemes() + "/Print.css");
        // Full paths kept for the expectations: theme entries carry these as their data, and
        // documents name them as their own choice.
        gamma = userThemes() + "/Gamma.txt";
        print = userThemes() + "/Print.css";
    }

    // Makes the styler with no set-up delay and waits until both lists have arrived.
    void start(int editorEntries, int previewEntries)
    {
        // The third argument is the set-up delay in milliseconds
        // (BeforeSetUpATabSwitchChangesNothing uses 60000). Even with 0 the set-up waits for the
        // event loop, so the wait below is needed before the menus hold anything.
        styler = std::make_unique<IndividualDocumentStyler>(&editorMenu, &previewMenu, 0);
        styler->awakeFromNib();
        // The counts include the default entry and its separator when a global choice resolves.
        // For example, 5 is the default, a separator and three themes, while 2 is just the two CSS
        // files when no preview style is set.
        ASSERT_TRUE(test::waitUntil([&] {
            return editorMenu.actions().size() == editorEntries && previewMenu.actions().size() == previewEntries;
        }));
    }

    // Posts what a document switch posts: a name, both per-document paths and a null document.
    // Passing QVariant() leaves a value invalid, which the styler handles like a null or an
    // unknown path.
    static void selectDocument(const QVariant& editorPath, const QVariant& previewPath)
    {
        platform::NotificationCenter::defaultCenter().post(Notifications::DOCUMENT_SELECTED, nullptr,
            { { "name", "Doc" }, { "editorThemePath", editorPath }, { "previewStylePath", previewPath },
                { "document", QVariant::fromValue(nullptr) } });
    }

    QMenu editorMenu;
    QMenu previewMenu;
    std::unique_ptr<IndividualDocumentStyler> styler;
    QString gamma, print;
};

// Counts posts of one notification name from any sender and keeps the last sender and user info.
// The fields are declared before observation, so they are initialised before the observer is
// registered.
struct Posted {
    int count = 0;
    const void* object = nullptr;
    QVariantMap userInfo;
    platform::Observation observation;
    explicit Posted(const QString& name)
        : observation(platform::NotificationCenter::defaultCenter().observe(name, nullptr, [this](const platform::Notification& n) {
            ++count;
            object = n.object;
            userInfo = n.userInfo;
        }))
    {
    }
};

} // namespace

// A global choice given by name (Alpha) or by full path (print) resolves either way. The default
// entry is titled after it, checked and carries no data, while each theme entry carries its file
// path.
TEST_F(StylerTest, MenusListTheDefaultThenTheThemesDescending)
{
    defaults().setValue(Prefs::EDITOR_THEME_NAME, "Alpha");
    defaults().setValue(Prefs::PREVIEW_STYLE_NAME, print);
    start(5, 4);
    EXPECT_EQ(shown(editorMenu), (QStringList { "Default (Alpha)*", "-", "beta", "Gamma", "Alpha" }));
    EXPECT_EQ(shown(previewMenu), (QStringList { "Default (Print)*", "-", "Print", "Clean" }));
    EXPECT_FALSE(editorMenu.actions().first()->data().isValid());
    EXPECT_EQ(entry(editorMenu, "Gamma")->data(), QVariant(gamma));
}

TEST_F(StylerTest, TheSelectedDocumentsChoiceIsChecked)
{
    defaults().setValue(Prefs::EDITOR_THEME_NAME, "Alpha");
    defaults().setValue(Prefs::PREVIEW_STYLE_NAME, "Clean");
    start(5, 4);
    struct Case {
        const char* what;
        QVariant editorPath;
        QVariant previewPath;
        QStringList editor;
        QStringList preview;
    };
    const QVariant null = QVariant::fromValue(nullptr);
    // Null objects, paths that match no entry and absent keys all fall back to the default entry;
    // only a path that matches an entry checks that entry.
    const Case cases[] = {
        { "own choices", gamma, print, { "Default (Alpha)", "-", "beta", "Gamma*", "Alpha" },
            { "Default (Clean)", "-", "Print*", "Clean" } },
        { "null objects", null, null, { "Default (Alpha)*", "-", "beta", "Gamma", "Alpha" },
            { "Default (Clean)*", "-", "Print", "Clean" } },
        { "paths in no entry", "/gone/Old.txt", "/gone/Old.css", { "Default (Alpha)*", "-", "beta", "Gamma", "Alpha" },
            { "Default (Clean)*", "-", "Print", "Clean" } },
        { "missing keys", QVariant(), QVariant(), { "Default (Alpha)*", "-", "beta", "Gamma", "Alpha" },
            { "Default (Clean)*", "-", "Print", "Clean" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selectDocument(gamma, print); // start from other check marks each time
        selectDocument(c.editorPath, c.previewPath);
        EXPECT_EQ(shown(editorMenu), c.editor);
        EXPECT_EQ(shown(previewMenu), c.preview);
    }
}

// Triggering an entry checks it alone and posts its path with the styler as sender; the default
// entry posts the payload key with a null value.
TEST_F(StylerTest, ChoosingAnEntryPostsItsPath)
{
    defaults().setValue(Prefs::EDITOR_THEME_NAME, "Alpha");
    start(5, 2);
    Posted editorChosen(Notifications::INDIVIDUAL_EDITOR_STYLE_SELECTED);
    Posted previewChosen(Notifications::INDIVIDUAL_PREVIEW_STYLE_SELECTED);

    entry(editorMenu, "Gamma")->trigger();
    EXPECT_EQ(shown(editorMenu), (QStringList { "Default (Alpha)", "-", "beta", "Gamma*", "Alpha" }));
    EXPECT_EQ(editorChosen.count, 1);
    EXPECT_EQ(editorChosen.object, styler.get());
    EXPECT_EQ(editorChosen.userInfo.value(Notifications::INDIVIDUAL_STYLE_PATH_PAYLOAD), QVariant(gamma));

    entry(editorMenu, "Default (Alpha)")->trigger();
    EXPECT_EQ(shown(editorMenu), (QStringList { "Default (Alpha)*", "-", "beta", "Gamma", "Alpha" }));
    EXPECT_EQ(editorChosen.count, 2);
    ASSERT_TRUE(editorChosen.userInfo.contains(Notifications::INDIVIDUAL_STYLE_PATH_PAYLOAD));
    EXPECT_TRUE(editorChosen.userInfo.value(Notifications::INDIVIDUAL_STYLE_PATH_PAYLOAD).isNull());

    // An entry checked already stays checked when chosen again.
    entry(editorMenu, "Default (Alpha)")->trigger();
    EXPECT_EQ(shown(editorMenu).first(), "Default (Alpha)*");

    // No resolvable preview style: no default entry.
    EXPECT_EQ(shown(previewMenu), (QStringList { "Print", "Clean" }));
    entry(previewMenu, "Clean")->trigger();
    EXPECT_EQ(shown(previewMenu), (QStringList { "Print", "Clean*" }));
    EXPECT_EQ(previewChosen.userInfo.value(Notifications::INDIVIDUAL_STYLE_PATH_PAYLOAD), QVariant(shipped("CSS", "Clean.css")));
    // The editor count reached 3 through the re-trigger of the already checked default, so
    // choosing it again still posts; preview choices post under their own name.
    EXPECT_EQ(editorChosen.count, 3);
    EXPECT_EQ(previewChosen.count, 1);
}

// On a fresh profile the shipped settings name an editor theme, so the first entry gives a
// document back to it.
TEST_F(StylerTest, AFreshProfileHasTheDefaultEntryOfTheShippedTheme)
{
    // Uses the shipped settings and themes instead of the fixture's files; the wait below is for
    // the user theme Zeta to appear in the menu.
    useBuiltResources();
    writeFile(userThemes() + "/Zeta.txt");
    styler = std::make_unique<IndividualDocumentStyler>(&editorMenu, &previewMenu, 0);
    styler->awakeFromNib();
    ASSERT_TRUE(test::waitUntil([&] { return shown(editorMenu).contains("Zeta"); }));
    const QStringList entries = shown(editorMenu);
    EXPECT_EQ(entries.value(0), "Default (Penwick Light)*");
    EXPECT_EQ(entries.value(1), "-");
    // count() matches whole titles, so the shipped theme appears once as a plain entry besides the
    // default entry.
    EXPECT_EQ(entries.count("Penwick Light"), 1);
    Posted editorChosen(Notifications::INDIVIDUAL_EDITOR_STYLE_SELECTED);
    QAction* defaultEntry = entry(editorMenu, "Default (Penwick Light)");
    ASSERT_NE(defaultEntry, nullptr);
    defaultEntry->trigger();
    EXPECT_EQ(editorChosen.count, 1);
    EXPECT_TRUE(editorChosen.userInfo.value(Notifications::INDIVIDUAL_STYLE_PATH_PAYLOAD).isNull());
}

// An unresolvable global theme gives neither a default entry nor a separator, hence the counts 3
// and 2. A document with no own choice then checks the first listed entry: beta for the editor,
// Print for the preview.
TEST_F(StylerTest, WithoutAGlobalThemeTheFirstThemeStandsIn)
{
    defaults().setValue(Prefs::EDITOR_THEME_NAME, "No Such Theme");
    start(3, 2);
    EXPECT_EQ(shown(editorMenu), (QStringList { "beta", "Gamma", "Alpha" }));
    selectDocument(QVariant::fromValue(nullptr), QVariant::fromValue(nullptr));
    EXPECT_EQ(shown(editorMenu), (QStringList { "beta*", "Gamma", "Alpha" }));
    EXPECT_EQ(shown(previewMenu), (QStringList { "Print*", "Clean" }));

    // A later global change finds no default entry to retitle.
    defaults().setValue(Prefs::EDITOR_THEME_NAME, gamma);
    EXPECT_EQ(shown(editorMenu), (QStringList { "beta*", "Gamma", "Alpha" }));
}

// Global changes retitle the default entry at once and leave the checks alone. Gamma stays checked
// for the editor, and the preview's default stays checked because the document has no own style.
TEST_F(StylerTest, AGlobalChangeRetitlesTheDefaultAndKeepsTheChecks)
{
    defaults().setValue(Prefs::EDITOR_THEME_NAME, "Alpha");
    defaults().setValue(Prefs::PREVIEW_STYLE_NAME, "Clean");
    start(5, 4);
    selectDocument(gamma, QVariant::fromValue(nullptr));

    defaults().setValue(Prefs::EDITOR_THEME_NAME, shipped("Themes", "beta.txt"));
    EXPECT_EQ(shown(editorMenu), (QStringList { "Default (beta)", "-", "beta", "Gamma*", "Alpha" }));
    defaults().setValue(Prefs::PREVIEW_STYLE_NAME, print);
    EXPECT_EQ(shown(previewMenu), (QStringList { "Default (Print)*", "-", "Print", "Clean" }));

    // A setting that resolves nothing leaves the title.
    defaults().setValue(Prefs::EDITOR_THEME_NAME, "Gone");
    EXPECT_EQ(shown(editorMenu).first(), "Default (beta)");
}

// With a 60-second delay the set-up never runs during the test, so a document switch must leave
// both menus empty.
TEST_F(StylerTest, BeforeSetUpATabSwitchChangesNothing)
{
    defaults().setValue(Prefs::EDITOR_THEME_NAME, "Alpha");
    IndividualDocumentStyler late(&editorMenu, &previewMenu, 60000);
    late.awakeFromNib();
    selectDocument(gamma, print);
    QCoreApplication::processEvents();
    EXPECT_TRUE(editorMenu.actions().isEmpty());
    EXPECT_TRUE(previewMenu.actions().isEmpty());

    // The same with no delay, before the event loop has run the set-up.
    IndividualDocumentStyler soon(&editorMenu, &previewMenu, 0);
    soon.awakeFromNib();
    selectDocument(gamma, print);
    EXPECT_TRUE(editorMenu.actions().isEmpty());
}

// Once the styler is destroyed, neither a document switch nor a defaults change alters the menus.
TEST_F(StylerTest, AStylerGoneStopsListening)
{
    defaults().setValue(Prefs::EDITOR_THEME_NAME, "Alpha");
    start(5, 2);
    styler.reset();
    const QStringList before = shown(editorMenu);
    selectDocument(gamma, print);
    defaults().setValue(Prefs::EDITOR_THEME_NAME, gamma);
    EXPECT_EQ(shown(editorMenu), before);
}
