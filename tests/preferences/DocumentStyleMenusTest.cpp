// The per-document editor-theme and preview-style submenus, reached as a person reaches them:
// through the View menu of a real document window's menu bar. A choice restyles the selected
// tab's document and no other.
#include "PrefsTestSupport.h"

#include "TestSupport.h"
#include "platform/UserDefaults.h"
#include "platform/web/WebView.h"
#include "preview/PreviewPane.h"
#include "shell/MainTextEditor.h"
#include "shell/AnimatedSplitView.h"
#include "shell/MainWindowLayout.h"
#include "common/Prefs.h"
#include "shell/TVXAppDelegate.h"
#include "shell/TVXDocumentController.h"
#include "shell/TVXDocumentWindowController.h"
#include "shell/TVXTextEditorViewController.h"
#include "shell/TVXWindowSplitViewController.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <memory>

using namespace penwick;
using penwick::test::writeFile;

namespace {

// These match the backgrounds written into Day.txt and Night.txt, so the editor's base colour
// shows which theme is in force.
const QColor kDay(0xFF, 0xFF, 0xFF);
const QColor kNight(0x10, 0x14, 0x18);

QByteArray theme(const char* background)
{
    // Only the background differs between the two themes built here; the foreground and H1 colours
    // are the same in both.
    return QByteArray("editor\n    foreground: 202020\n    background: ") + background + "\n\nH1\n    foreground: 800000\n";
}

// Each entry as "title" with "*" for a check mark, "-" for a separator.
QStringList shown(const QMenu* menu)
{
    // Keeps menu order, so callers can take a prefix with mid() or just the checked entries with
    // filter("*").
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isChecked() ? QStringLiteral("*") : QString()));
    return out;
}

// Takes a QWidget so that both a QMenu and a QMenuBar can be searched. A null menu gives null, so
// a lookup chained through a submenu that is not filled yet returns nothing.
QAction* itemIn(const QWidget* menu, const QString& title)
{
    if (!menu)
        return nullptr;
    for (QAction* a : menu->actions()) {
        // Mnemonic ampersands are stripped, so "&View" matches "View".
        if (QString(a->text()).remove(QLatin1Char('&')) == title)
            return a;
    }
    return nullptr;
}

class DocumentStyleMenus : public test::ThemeFoldersTest {
protected:
    // Installed once for the suite, before any window opens a document, so the editors are
    // TVXTextEditorViewController and editorOf's cast succeeds.
    static void SetUpTestSuite() { TVXTextEditorViewController::installAsEditorFactory(); }

    void SetUp() override
    {
        test::ThemeFoldersTest::SetUp();
        useBuiltResources(); // the preview's scripts and the shipped themes
        day = userThemes() + QStringLiteral("/Day.txt");
        night = userThemes() + QStringLiteral("/Night.txt");
        plain = userThemes() + QStringLiteral("/Plain.css");
        bright = userThemes() + QStringLiteral("/Bright.css");
        writeFile(day, theme("FFFFFF"));
        writeFile(night, theme("101418"));
        // The two style sheets have distinct body colours, which previewBackground reads back as
        // "rgb(250, 250, 250)" and "rgb(1, 2, 3)".
        writeFile(plain, "body { background-color: rgb(250, 250, 250); }\n");
        writeFile(bright, "body { background-color: rgb(1, 2, 3); }\n");
        auto& defaults = platform::UserDefaults::standard();
        // These global choices are what the "Default (Day)" and "Default (Plain)" entries name.
        defaults.setValue(Prefs::EDITOR_THEME_NAME, day);
        defaults.setValue(Prefs::PREVIEW_STYLE_NAME, plain);

        delegate = std::make_unique<TVXAppDelegate>(&documents);
        delegate->setWindowFactory([this] { return MainWindowLayout::makeDocumentWindow(delegate.get()); });
        delegate->applicationWillFinishLaunching({ QStringLiteral("Penwick") });
    }

    void TearDown() override
    {
        delegate.reset();
        test::ThemeFoldersTest::TearDown();
    }

    // A window with the documents as tabs, shown, its preview pane open.
    TVXDocumentWindowController* openWindow(const QStringList& names)
    {
        QStringList paths;
        for (const QString& name : names) {
            paths << test::temporaryFolder() + QLatin1Char('/') + name;
            writeFile(paths.last(), "# " + name.toUtf8() + "\n\nSome text.\n");
        }
        // The count before opening lets the check below confirm that exactly one new window
        // appeared.
        const qsizetype before = delegate->windowControllers().size();
        // Later windows: the first document goes to a new window, the others follow it there.
        documents.setOpenInNewWindowRequested(before > 0);
        delegate->openPaths(paths);
        EXPECT_EQ(delegate->windowControllers().size(), before + 1);
        TVXDocumentWindowController* window = delegate->windowControllers().last();
        window->window()->resize(1100, 700);
        window->showWindow();
        TVXWindowSplitViewController* split = window->findChild<MainWindowLayout*>()->splitViewController();
        // Toggles only when the preview state is 0, so a preview that is already open is not
        // closed.
        if (split->currentPreviewPaneState() == 0)
            split->action(TVXWindowSplitViewController::Action::TogglePreview)->trigger();
        return window;
    }

    TVXDocument* documentNamed(TVXDocumentWindowController* window, const QString& name) const
    {
        for (TVXDocument* document : window->documents()) {
            // Matching on a prefix lets "a" find the document whose display name is "a.md".
            if (document->displayName().startsWith(name))
                return document;
        }
        // Records a non-fatal failure and returns null; callers check the pointers with
        // ASSERT_TRUE.
        ADD_FAILURE() << "no document " << name.toStdString();
        return nullptr;
    }

    static TVXTextEditorViewController* editorOf(TVXDocument* document)
    {
        return document ? dynamic_cast<TVXTextEditorViewController*>(document->editorViewController()) : nullptr;
    }

    static QColor background(TVXDocument* document)
    {
        TVXTextEditorViewController* editor = editorOf(document);
        // An invalid QColor when there is no editor, which never equals kDay or kNight.
        return editor ? editor->editorTextView()->palette().color(QPalette::Base) : QColor();
    }

    // View › <submenu> of the window's own menu bar, once the styler has filled it.
    static QMenu* submenu(TVXDocumentWindowController* window, const QString& title)
    {
        QAction* view = nullptr;
        // Scans every top-level entry; if several are titled View, the last one is used.
        for (QAction* top : window->window()->menuBar()->actions()) {
            if (QString(top->text()).remove(QLatin1Char('&')) == QStringLiteral("View"))
                view = top;
        }
        QAction* item = view ? itemIn(view->menu(), title) : nullptr;
        return item ? item->menu() : nullptr;
    }

    // The entry `title` of View › <submenu>, waiting for the lists to arrive.
    static QAction* entry(TVXDocumentWindowController* window, const QString& menuTitle, const QString& title)
    {
        QAction* found = nullptr;
        // The lookup is assigned inside the predicate, so `found` holds the last attempt: non-null
        // exactly when the wait succeeded. On a timeout, the EXPECT names the path that was
        // missing.
        test::waitUntil([&] { return (found = itemIn(submenu(window, menuTitle), title)) != nullptr; });
        EXPECT_NE(found, nullptr) << "View › " << menuTitle.toStdString() << " › " << title.toStdString();
        return found;
    }

    // The style sheet's body colour in the window's preview page.
    static QString previewBackground(TVXDocumentWindowController* window)
    {
        auto* layout = window->findChild<MainWindowLayout*>();
        if (!layout)
            return {};
        QString colour;
        bool answered = false;
        // The computed style comes back in the "rgb(r, g, b)" form the tests compare against; the
        // script yields an empty string while the page has no body.
        layout->previewPane()->webView()->runScript(QStringLiteral("document.body ? getComputedStyle(document.body).backgroundColor : ''"),
            platform::WebView::World::Page, [&](const QVariant& value) {
                colour = value.toString();
                answered = true;
            });
        // `colour` stays empty if no answer arrives within 60000 ms.
        test::waitUntil([&] { return answered; }, 60000);
        return colour;
    }

    static bool waitForPreviewBackground(TVXDocumentWindowController* window, const QString& colour)
    {
        // Each poll runs a new script, and the preview may take a while to reload, so the limit is
        // generous.
        return test::waitUntil([&] { return previewBackground(window) == colour; }, 120000);
    }

    TVXDocumentController documents;
    std::unique_ptr<TVXAppDelegate> delegate;
    QString day, night, plain, bright;
};

TEST_F(DocumentStyleMenus, AnEditorThemeChosenInTheViewMenuRestylesOnlyTheSelectedDocument)
{
    TVXDocumentWindowController* window = openWindow({ QStringLiteral("a.md"), QStringLiteral("b.md") });
    TVXDocument* a = documentNamed(window, QStringLiteral("a"));
    TVXDocument* b = documentNamed(window, QStringLiteral("b"));
    ASSERT_TRUE(a && b);
    window->switchToDocument(a);
    QAction* nightEntry = entry(window, QStringLiteral("Editor Theme"), QStringLiteral("Night"));
    ASSERT_TRUE(nightEntry);
    QMenu* themes = submenu(window, QStringLiteral("Editor Theme"));
    // The first entry names the global theme with a check mark, followed by a separator.
    EXPECT_EQ(shown(themes).mid(0, 2), (QStringList { "Default (Day)*", "-" }));
    // Both documents start in the global Day theme, so any later difference comes from the menu
    // choice.
    ASSERT_EQ(background(a), kDay);
    ASSERT_EQ(background(b), kDay);

    nightEntry->trigger();
    EXPECT_EQ(background(a), kNight);
    // The override records the chosen file's full path.
    EXPECT_EQ(editorOf(a)->overriddenStylePath(), std::optional<QString>(night));
    EXPECT_EQ(background(b), kDay);
    EXPECT_FALSE(editorOf(b)->overriddenStylePath());
    EXPECT_TRUE(itemIn(themes, QStringLiteral("Night"))->isChecked());

    // The check marks follow the tabs.
    window->switchToDocument(b);
    // The same QMenu object is re-marked when the selected tab changes.
    EXPECT_TRUE(itemIn(themes, QStringLiteral("Default (Day)"))->isChecked());
    EXPECT_FALSE(itemIn(themes, QStringLiteral("Night"))->isChecked());
    window->switchToDocument(a);
    EXPECT_TRUE(itemIn(themes, QStringLiteral("Night"))->isChecked());

    // The default entry gives the document back to the global theme.
    itemIn(themes, QStringLiteral("Default (Day)"))->trigger();
    // The default entry clears the override instead of recording Day's path as one.
    EXPECT_EQ(background(a), kDay);
    EXPECT_FALSE(editorOf(a)->overriddenStylePath());
}

TEST_F(DocumentStyleMenus, APreviewStyleChosenInTheViewMenuRestylesOnlyTheSelectedDocumentsPreview)
{
    TVXDocumentWindowController* window = openWindow({ QStringLiteral("a.md"), QStringLiteral("b.md") });
    TVXDocument* a = documentNamed(window, QStringLiteral("a"));
    TVXDocument* b = documentNamed(window, QStringLiteral("b"));
    ASSERT_TRUE(a && b);
    window->switchToDocument(a);
    QAction* brightEntry = entry(window, QStringLiteral("Preview Style"), QStringLiteral("Bright"));
    ASSERT_TRUE(brightEntry);
    // Waiting for Plain first means that the later colour change can only come from the menu
    // choice.
    ASSERT_TRUE(waitForPreviewBackground(window, QStringLiteral("rgb(250, 250, 250)"))) << previewBackground(window).toStdString();

    brightEntry->trigger();
    // The preview override is kept apart from the editor-theme override.
    EXPECT_EQ(editorOf(a)->overriddenPreviewStylePath(), std::optional<QString>(bright));
    EXPECT_TRUE(waitForPreviewBackground(window, QStringLiteral("rgb(1, 2, 3)"))) << previewBackground(window).toStdString();

    window->switchToDocument(b);
    EXPECT_FALSE(editorOf(b)->overriddenPreviewStylePath());
    // The window's single preview follows the selected tab, so it shows Plain again for b.
    EXPECT_TRUE(waitForPreviewBackground(window, QStringLiteral("rgb(250, 250, 250)"))) << previewBackground(window).toStdString();
    EXPECT_TRUE(itemIn(submenu(window, QStringLiteral("Preview Style")), QStringLiteral("Default (Plain)"))->isChecked());

    window->switchToDocument(a);
    EXPECT_TRUE(waitForPreviewBackground(window, QStringLiteral("rgb(1, 2, 3)"))) << previewBackground(window).toStdString();
    // The editor theme was not touched.
    EXPECT_EQ(background(a), kDay);
    EXPECT_FALSE(editorOf(a)->overriddenStylePath());
}

TEST_F(DocumentStyleMenus, OpeningAWindowsViewMenuChecksThatWindowsDocument)
{
    TVXDocumentWindowController* first = openWindow({ QStringLiteral("a.md") });
    QAction* nightEntry = entry(first, QStringLiteral("Editor Theme"), QStringLiteral("Night"));
    ASSERT_TRUE(nightEntry);
    nightEntry->trigger();
    TVXDocumentWindowController* second = openWindow({ QStringLiteral("b.md") });
    ASSERT_NE(first, second);
    QMenu* themes = submenu(second, QStringLiteral("Editor Theme"));
    // Both windows share one pair of submenus, so only opening a window's View menu can set the
    // marks for that window's document.
    ASSERT_EQ(themes, submenu(first, QStringLiteral("Editor Theme"))) << "one pair of submenus for every window";

    struct Case {
        TVXDocumentWindowController* window;
        const char* checked;
    };
    // The order second, first, second makes the marks change back, not just change once.
    for (const Case& c : { Case { second, "Default (Day)" }, Case { first, "Night" }, Case { second, "Default (Day)" } }) {
        QMenu* view = itemIn(c.window->window()->menuBar(), QStringLiteral("View"))->menu();
        // The View menu is popped up and hidden again, and then the marks are read from the shared
        // submenu.
        view->popup(QPoint(0, 0));
        EXPECT_TRUE(test::waitUntil([&] { return view->isVisible(); }));
        view->hide();
        const QStringList marks = shown(themes).filter(QStringLiteral("*"));
        // Exactly one entry is checked, the one for that window's document.
        EXPECT_EQ(marks, QStringList { QString::fromUtf8(c.checked) + QLatin1Char('*') });
    }
}

} // namespace
