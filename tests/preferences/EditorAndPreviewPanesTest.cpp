/*
 * Tests for the editor and preview preference panes and for the size object behind each margin
 * spin box. Each fixture writes a few theme or style files into the shipped and user folders
 * provided by ThemeFoldersTest, then builds a pane and waits for its asynchronous list loading to
 * finish. An Activity is created after the stored values are set and before the action under test,
 * so it records only the settings writes and notification posts that the pane itself causes. Most
 * tests check both what the pane shows and that opening or refreshing it writes and posts nothing.
 */
#include "PrefsTestSupport.h"

#include "TestSupport.h"
#include "preferences/EditorPreferencesSynchronizer.h"
#include "preferences/TVXSizeObject.h"
#include "preferences/TVXStylesPreferencesViewController.h"
#include "preferences/TVXTextEditorPreferencesViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "common/EditorFontSize.h"
#include "common/Notifications.h"
#include "common/Prefs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QLabel>
#include <QSpinBox>

#include <memory>

using namespace penwick;
using penwick::test::writeFile;

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// Counts the writes of the watched settings and the posts of the watched notifications.
class Activity {
public:
    // Registers one settings observer per key and one notification observer per name, and keeps
    // every returned Observation in m_observations. Each callback captures this and appends to the
    // public lists.
    Activity(const QStringList& keys, const QStringList& notifications)
    {
        for (const QString& key : keys)
            m_observations.push_back(defaults().observe(key, nullptr, [this](const QString& k) { writes << k; }));
        for (const QString& name : notifications)
            m_observations.push_back(platform::NotificationCenter::defaultCenter().observe(name, nullptr,
                [this](const platform::Notification& n) { posts << n.name; }));
    }
    // Key names in write order; a key written twice appears twice.
    QStringList writes;
    QStringList posts;

private:
    std::vector<platform::Observation> m_observations;
};

// This order differs from the spin boxes: marginSpinBox(0..3) shows normal left/right, normal
// top/bottom, full-screen left/right, full-screen top/bottom, as the opening test's expected
// "20%", "10%", "30%", "15%" shows.
const QStringList kMarginKeys { Prefs::EDITOR_FULLSCREEN_LR_MARGIN, Prefs::EDITOR_FULLSCREEN_TB_MARGIN,
    Prefs::EDITOR_NORMALSCREEN_LR_MARGIN, Prefs::EDITOR_NORMALSCREEN_TB_MARGIN };

class EditorPaneTest : public test::ThemeFoldersTest {
protected:
    // Two shipped themes (Alpha, beta) and one user theme (Gamma), so the list mixes both folders
    // and case differs between names.
    void SetUp() override
    {
        test::ThemeFoldersTest::SetUp();
        writeFile(shipped("Themes", "Alpha.txt"));
        writeFile(shipped("Themes", "beta.txt"));
        writeFile(userThemes() + "/Gamma.txt");
    }
    // Theme loading finishes after construction, so this polls themesLoaded(). EXPECT rather than
    // ASSERT is used because the helper returns a value.
    std::unique_ptr<TVXTextEditorPreferencesViewController> open()
    {
        auto pane = std::make_unique<TVXTextEditorPreferencesViewController>();
        EXPECT_TRUE(test::waitUntil([&] { return pane->themesLoaded(); }));
        return pane;
    }
    // The settings the editor pane can write: the four margins, the theme path, the font family
    // and the font size.
    QStringList watched() const
    {
        return kMarginKeys + QStringList { Prefs::EDITOR_THEME_NAME, Prefs::EDITOR_FONTFAMILY, Prefs::EDITOR_FONTSIZE };
    }
};

} // namespace

// Writing the size updates the percent text, but writing the text leaves the size alone: after
// "77%" the size is still -5.
TEST(SizeObject, TheSizeSetsItsTextAndNotTheOtherWayRound)
{
    TVXSizeObject object;
    object.setSize(20);
    EXPECT_EQ(object.sizeWithPercentSign(), "20%");
    object.setSize(-5);
    EXPECT_EQ(object.sizeWithPercentSign(), "-5%");
    object.setSizeWithPercentSign("77%");
    EXPECT_EQ(object.size(), -5);
}

TEST_F(EditorPaneTest, OpeningShowsTheStoredValuesAndWritesNothing)
{
    defaults().setValue(Prefs::EDITOR_NORMALSCREEN_LR_MARGIN, 20);
    defaults().setValue(Prefs::EDITOR_NORMALSCREEN_TB_MARGIN, 10);
    defaults().setValue(Prefs::EDITOR_FULLSCREEN_LR_MARGIN, 30);
    defaults().setValue(Prefs::EDITOR_FULLSCREEN_TB_MARGIN, 15);
    defaults().setValue(Prefs::EDITOR_THEME_NAME, userThemes() + "/Gamma.txt");
    // Created after the stored values, so those five writes are not counted; anything recorded
    // from here on comes from opening the pane.
    Activity activity(watched(), { Notifications::EDITOR_MARGINS_CHANGED, Notifications::TEXT_EDITOR_THEME_LOADED });
    auto pane = open();
    QStringList shown;
    for (int i = 0; i < 4; ++i)
        shown << pane->marginSpinBox(i)->text();
    EXPECT_EQ(shown, (QStringList { "20%", "10%", "30%", "15%" }));
    EXPECT_EQ(pane->normalLeftRightMarginObject()->sizeWithPercentSign(), "20%");
    EXPECT_EQ(pane->fullScreenTopBottomMarginObject()->sizeWithPercentSign(), "15%");
    QStringList themes;
    for (int i = 0; i < pane->textEditorThemeComboBox()->count(); ++i)
        themes << pane->textEditorThemeComboBox()->itemText(i);
    // The pane's own order, not alphabetical: beta, then the user theme Gamma, then Alpha.
    EXPECT_EQ(themes, (QStringList { "beta", "Gamma", "Alpha" }));
    EXPECT_EQ(pane->textEditorThemeComboBox()->currentText(), "Gamma");
    // With no stored font the preview reads "Helvetica - " followed by ActualSize with one
    // decimal.
    EXPECT_EQ(pane->fontPreview()->text(), "Helvetica - " + QString::number(EditorFontSize::ActualSize, 'f', 1));
    EXPECT_TRUE(activity.writes.isEmpty()) << activity.writes.join(", ").toStdString();
    EXPECT_TRUE(activity.posts.isEmpty());
}

// Nothing stored: the list shows the shipped theme the editor is drawn with, not the first of
// the list, and the font has the size that Actual Size gives back to.
TEST_F(EditorPaneTest, AFreshProfileShowsTheShippedThemeAndTheActualSize)
{
    // Zeta is added to the user folder so the list holds a user theme that is still not selected.
    useBuiltResources();
    writeFile(userThemes() + "/Zeta.txt");
    const std::optional<QString> used = EditorPreferencesSynchronizer::sharedInstance().getPreferredThemePath();
    ASSERT_TRUE(used.has_value()) << "no editor theme without a stored one";
    EXPECT_TRUE(QFile::exists(*used));
    EXPECT_EQ(EditorPreferencesSynchronizer::sharedInstance().getPreferredFont().pointSizeF(), EditorFontSize::ActualSize);
    auto pane = open();
    // The entry shown is the file's name without its extension, e.g. ".../X.txt" shows "X".
    EXPECT_EQ(pane->textEditorThemeComboBox()->currentText(), QFileInfo(*used).completeBaseName());
    EXPECT_EQ(pane->fontPreview()->text().section(" - ", 1), QString::number(EditorFontSize::ActualSize, 'f', 1));
}

TEST_F(EditorPaneTest, OneMarginChangeWritesAllFourAndPostsOnce)
{
    auto pane = open();
    // Precondition: no margin is stored yet, so every write after the change comes from it.
    for (const QString& key : kMarginKeys)
        ASSERT_FALSE(defaults().hasValue(key)) << key.toStdString();
    Activity activity(kMarginKeys, { Notifications::EDITOR_MARGINS_CHANGED });
    pane->marginSpinBox(2)->setValue(25); // full screen, left and right
    // All four are stored; observers hear only those whose value changed (a bundled default
    // written back as it was is no change).
    for (const QString& key : kMarginKeys)
        EXPECT_TRUE(defaults().hasValue(key)) << key.toStdString();
    EXPECT_TRUE(activity.writes.contains(Prefs::EDITOR_FULLSCREEN_LR_MARGIN)) << activity.writes.join(", ").toStdString();
    // Full-screen top/bottom is written back as its bundled default 4, and normal top/bottom as 0,
    // while only full-screen left/right takes the new 25.
    EXPECT_EQ(defaults().integerForKey(Prefs::EDITOR_FULLSCREEN_TB_MARGIN), 4) << "the bundled default, kept";
    EXPECT_EQ(activity.posts, QStringList { Notifications::EDITOR_MARGINS_CHANGED });
    EXPECT_EQ(defaults().integerForKey(Prefs::EDITOR_FULLSCREEN_LR_MARGIN), 25);
    EXPECT_EQ(defaults().integerForKey(Prefs::EDITOR_NORMALSCREEN_TB_MARGIN), 0);
    EXPECT_EQ(pane->fullScreenLeftRightMarginObject()->sizeWithPercentSign(), "25%");
}

TEST_F(EditorPaneTest, AChosenFontIsStoredWithItsSizeTruncated)
{
    auto pane = open();
    QFont font("DejaVu Sans Mono");
    // 13.7 points is stored as the integer 13 (qint64), and the preview text shows "13.0". The
    // preview's own font keeps size 12 and takes only the family.
    font.setPointSizeF(13.7);
    pane->changeFont(font);
    EXPECT_EQ(defaults().stringForKey(Prefs::EDITOR_FONTFAMILY), "DejaVu Sans Mono");
    EXPECT_EQ(defaults().object(Prefs::EDITOR_FONTSIZE), QVariant(qint64(13)));
    EXPECT_EQ(pane->fontPreview()->text(), "DejaVu Sans Mono - 13.0");
    EXPECT_EQ(pane->fontPreview()->font().pointSizeF(), 12);
    EXPECT_EQ(pane->fontPreview()->font().family(), "DejaVu Sans Mono");
}

TEST_F(EditorPaneTest, ChoosingAThemeStoresItsPath)
{
    auto pane = open();
    Activity activity({ Prefs::EDITOR_THEME_NAME }, { Notifications::TEXT_EDITOR_THEME_LOADED });
    // setCurrentIndex alone stores nothing; emitting activated mimics the user's pick. Index 2 is
    // Alpha in the beta, Gamma, Alpha order, and the full shipped path is stored.
    pane->textEditorThemeComboBox()->setCurrentIndex(2);
    emit pane->textEditorThemeComboBox()->activated(2);
    EXPECT_EQ(defaults().stringForKey(Prefs::EDITOR_THEME_NAME), shipped("Themes", "Alpha.txt"));
    // Nothing selected, or an index past the list: nothing stored.
    pane->comboBoxWillDismiss(-1);
    // 3 is one past the end of the three-item list.
    pane->comboBoxWillDismiss(3);
    EXPECT_EQ(activity.writes.size(), 1);
    // Choosing a theme stores it but posts no TEXT_EDITOR_THEME_LOADED.
    EXPECT_TRUE(activity.posts.isEmpty());
}

TEST_F(EditorPaneTest, AThemeThatIsGoneSelectsTheFirstEntryAndReloadPosts)
{
    // A stored path to a missing file: the first entry is selected, and the stored value is not
    // rewritten.
    defaults().setValue(Prefs::EDITOR_THEME_NAME, "/gone/Vanished.txt");
    Activity activity({ Prefs::EDITOR_THEME_NAME }, { Notifications::TEXT_EDITOR_THEME_LOADED });
    auto pane = open();
    EXPECT_EQ(pane->textEditorThemeComboBox()->currentIndex(), 0);
    EXPECT_TRUE(activity.writes.isEmpty());
    EXPECT_TRUE(activity.posts.isEmpty());

    // Reload rereads both folders after a user theme appears; the post comes asynchronously, hence
    // the wait. Zeta lands at index 1, and the list grows to 4.
    writeFile(userThemes() + "/Zeta.txt");
    pane->reloadButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !activity.posts.isEmpty(); }));
    EXPECT_EQ(activity.posts, QStringList { Notifications::TEXT_EDITOR_THEME_LOADED });
    EXPECT_EQ(pane->textEditorThemeComboBox()->itemText(1), "Zeta");
    EXPECT_EQ(pane->editorThemes().size(), 4);
    EXPECT_TRUE(activity.writes.isEmpty());
}

// With every theme file removed, the list is empty, nothing is selected, and dismissing at index 0
// stores nothing.
TEST_F(EditorPaneTest, NoThemesLeaveTheListEmpty)
{
    QFile::remove(shipped("Themes", "Alpha.txt"));
    QFile::remove(shipped("Themes", "beta.txt"));
    QFile::remove(userThemes() + "/Gamma.txt");
    auto pane = open();
    EXPECT_EQ(pane->textEditorThemeComboBox()->count(), 0);
    EXPECT_EQ(pane->textEditorThemeComboBox()->currentIndex(), -1);
    pane->comboBoxWillDismiss(0);
    EXPECT_FALSE(defaults().hasValue(Prefs::EDITOR_THEME_NAME));
}

// ---- Preview pane --------------------------------------------------------------------

namespace {

class PreviewPaneTest : public test::ThemeFoldersTest {
protected:
    // Two shipped styles (Clean, GitHub) and one user style (Print), the same mix as the editor
    // fixture.
    void SetUp() override
    {
        test::ThemeFoldersTest::SetUp();
        writeFile(shipped("CSS", "Clean.css"));
        writeFile(shipped("CSS", "GitHub.css"));
        writeFile(userThemes() + "/Print.css");
    }
    // Style loading is asynchronous like the editor's, so this waits on stylesLoaded().
    std::unique_ptr<TVXStylesPreferencesViewController> open()
    {
        auto pane = std::make_unique<TVXStylesPreferencesViewController>();
        EXPECT_TRUE(test::waitUntil([&] { return pane->stylesLoaded(); }));
        return pane;
    }
};

} // namespace

TEST_F(PreviewPaneTest, OpeningSelectsBothStoredValuesWithoutWritingOrPosting)
{
    defaults().setValue(Prefs::PREVIEW_STYLE_NAME, "GitHub");
    defaults().setValue(Prefs::PREVIEW_SYNTAX_STYLE, "prism-okaidia");
    Activity activity({ Prefs::PREVIEW_STYLE_NAME, Prefs::PREVIEW_SYNTAX_STYLE }, { Notifications::PREVIEW_THEME_LOADED });
    auto pane = open();
    EXPECT_EQ(pane->identifier(), "StylesPreferences");
    EXPECT_EQ(pane->previewStyleComboBox()->currentText(), "GitHub");
    EXPECT_EQ(pane->previewSyntaxStyleComboBox()->currentText(), "prism-okaidia");
    // The syntax list has seven entries no matter which styles are on disk.
    EXPECT_EQ(pane->previewSyntaxStyleComboBox()->count(), 7);
    EXPECT_TRUE(activity.writes.isEmpty());
    EXPECT_TRUE(activity.posts.isEmpty());
}

TEST_F(PreviewPaneTest, ChoosingStoresAPathAndABareName)
{
    auto pane = open();
    // With nothing stored, the syntax list selects "prism-default".
    EXPECT_EQ(pane->previewSyntaxStyleComboBox()->currentText(), "prism-default") << "the registered default";
    QStringList styles;
    for (int i = 0; i < pane->previewStyleComboBox()->count(); ++i)
        styles << pane->previewStyleComboBox()->itemText(i);
    EXPECT_EQ(styles, (QStringList { "Print", "GitHub", "Clean" }));
    // A style is stored as its full path (the user folder's Print.css), while a syntax style at
    // index 4 is stored as its bare name "prism-okaidia".
    emit pane->previewStyleComboBox()->activated(0);
    EXPECT_EQ(defaults().stringForKey(Prefs::PREVIEW_STYLE_NAME), userThemes() + "/Print.css");
    emit pane->previewSyntaxStyleComboBox()->activated(4);
    EXPECT_EQ(defaults().stringForKey(Prefs::PREVIEW_SYNTAX_STYLE), "prism-okaidia");

    // Another sender, or nothing selected: nothing stored.
    QComboBox other;
    // Created after the two real choices so only the dismiss calls below are observed.
    Activity activity({ Prefs::PREVIEW_STYLE_NAME, Prefs::PREVIEW_SYNTAX_STYLE }, {});
    // A combo box the pane does not own is ignored even at a valid index, as are -1 and an index
    // past the three styles.
    pane->comboBoxWillDismiss(&other, 0);
    pane->comboBoxWillDismiss(pane->previewSyntaxStyleComboBox(), -1);
    pane->comboBoxWillDismiss(pane->previewStyleComboBox(), 3);
    EXPECT_TRUE(activity.writes.isEmpty());
}

TEST_F(PreviewPaneTest, AnUnknownSyntaxStyleShowsNoSelection)
{
    // An unknown syntax name leaves that list unselected (-1); a stale style path falls back to
    // the first entry, and the stored path stays as it was.
    defaults().setValue(Prefs::PREVIEW_SYNTAX_STYLE, "prism-tomorrow");
    defaults().setValue(Prefs::PREVIEW_STYLE_NAME, "/gone/Old.css");
    auto pane = open();
    EXPECT_EQ(pane->previewSyntaxStyleComboBox()->currentIndex(), -1);
    EXPECT_EQ(pane->previewStyleComboBox()->currentIndex(), 0);
    EXPECT_EQ(defaults().stringForKey(Prefs::PREVIEW_STYLE_NAME), "/gone/Old.css");
}

TEST_F(PreviewPaneTest, ReloadPosts)
{
    auto pane = open();
    Activity activity({}, { Notifications::PREVIEW_THEME_LOADED });
    // Reload posts PREVIEW_THEME_LOADED exactly once, after an asynchronous reload, hence the
    // wait.
    pane->reloadButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !activity.posts.isEmpty(); }));
    EXPECT_EQ(activity.posts, QStringList { Notifications::PREVIEW_THEME_LOADED });
}

// ---- Both lists ----------------------------------------------------------------------

namespace {

// Uses ThemeFoldersTest's folders only; each test writes its own files.
class ThemeListsTest : public test::ThemeFoldersTest {
};

QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

// Runs the same check on both panes: a user file written after loading appears only when the popup
// opens, ahead of the shipped entry, without changing the selection or writing or posting
// anything. The stored values here are bare names ("Alpha", "Clean"), which still select those
// entries.
TEST_F(ThemeListsTest, AFileAddedWhileThePaneIsOpenIsListedTheNextTimeTheListOpens)
{
    writeFile(shipped("Themes", "Alpha.txt"));
    writeFile(shipped("CSS", "Clean.css"));
    defaults().setValue(Prefs::EDITOR_THEME_NAME, "Alpha");
    defaults().setValue(Prefs::PREVIEW_STYLE_NAME, "Clean");
    TVXTextEditorPreferencesViewController editor;
    TVXStylesPreferencesViewController preview;
    ASSERT_TRUE(test::waitUntil([&] { return editor.themesLoaded() && preview.stylesLoaded(); }));
    struct Case {
        const char* pane;
        QWidget* view;
        QComboBox* list;
        QString added;
        QStringList before;
        QStringList after;
    };
    const Case cases[] = {
        { "Editor", &editor, editor.textEditorThemeComboBox(), userThemes() + "/Zulu.txt", { "Alpha" }, { "Zulu", "Alpha" } },
        { "Preview", &preview, preview.previewStyleComboBox(), userThemes() + "/Yankee.css", { "Clean" }, { "Yankee", "Clean" } },
    };
    for (const Case& c : cases) {
        // Tags each failure with the pane under test, since both cases run in one test.
        SCOPED_TRACE(c.pane);
        c.view->show();
        ASSERT_EQ(itemsOf(c.list), c.before);
        writeFile(c.added);
        // Created after the file is written and the pane is shown, so it sees only what opening
        // the popup does.
        Activity activity({ Prefs::EDITOR_THEME_NAME, Prefs::PREVIEW_STYLE_NAME },
            { Notifications::TEXT_EDITOR_THEME_LOADED, Notifications::PREVIEW_THEME_LOADED });
        c.list->showPopup();
        // showPopup is not checked for the refreshed list until the popup view is visible.
        EXPECT_TRUE(test::waitUntil([&] { return c.list->view()->isVisible(); }));
        EXPECT_EQ(itemsOf(c.list), c.after);
        EXPECT_EQ(c.list->currentText(), c.before.first()) << "the stored choice stays selected";
        c.list->hidePopup();
        EXPECT_TRUE(activity.writes.isEmpty());
        EXPECT_TRUE(activity.posts.isEmpty());
    }
}
