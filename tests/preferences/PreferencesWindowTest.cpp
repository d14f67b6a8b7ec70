/*
 * Tests the preferences window as TVXPreferencesController builds it, and as
 * TVXPreferencesWindowController runs it with recording panes. The checks cover the toolbar's
 * order and identifiers, one shared window across openings, and where the window and the Real
 * Preview site form land on screen. They also cover the order in which panes hear that they appear
 * and disappear, Ctrl+W reaching only the active window, and the pane names cited by the themes
 * help page. Several tests bracket the controller's use between RealmSetup::setupInFolder on a
 * temporary folder and RealmSetup::close.
 */
#include "PrefsTestSupport.h"

#include "TestSupport.h"
#include "Extensions/Realm.h"
#include "preferences/PreferencePane.h"
#include "preferences/TVXPreferencesController.h"
#include "preferences/TVXPreferencesWindowController.h"
#include "platform/StandardLocations.h"
#include "preview/RealPreviewPreferencesPopoverController.h"
#include "preview/RealPreviewPreferencesViewController.h"

#include <QAction>
#include <QFile>
#include <QRegularExpression>
#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QTest>

using namespace penwick;

namespace {

// A pane that records what the window tells it, in one log shared by all of them.
class RecordingPane : public PreferencePane {
public:
    // The log is not owned and must outlive the pane; the tests declare it before the window that
    // holds the panes, so it is destroyed after them.
    RecordingPane(QString id, QStringList* log) : m_id(std::move(id)), m_log(log) {}
    QString identifier() const override { return m_id; }
    QString toolbarItemLabel() const override { return m_id + " label"; }
    QIcon toolbarItemImage() const override { return {}; }
    void viewWillAppear() override { m_log->append(m_id + " appears"); }
    void viewDidDisappear() override { m_log->append(m_id + " disappears"); }

private:
    QString m_id;
    QStringList* m_log;
};

// Through the application's key handling, as typing delivers it, so shortcuts apply.
void pressCtrlW(QWidget* window)
{
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    // Runs pending events so that the shortcut's action, or the window's close, has happened
    // before the caller checks.
    QCoreApplication::processEvents();
}

} // namespace

// The real controller yields seven panes. Each toolbar action carries its pane's label as text and
// its identifier as objectName, in pane order, and each has an icon.
TEST(PreferencesWindow, ToolbarListsThePanesInOrder)
{
    ASSERT_TRUE(RealmSetup::setupInFolder(test::temporaryFolder()));
    TVXPreferencesController controller;
    TVXPreferencesWindowController* window = controller.preferencesWindowController();
    EXPECT_EQ(window->windowTitle(), "Preferences");
    QStringList labels, identifiers;
    for (QAction* item : window->toolbarActions()) {
        labels << item->text();
        identifiers << item->objectName();
        EXPECT_FALSE(item->icon().isNull()) << item->text().toStdString();
    }
    // The comparison is by position: the identifier at a pane's index must be that pane's own.
    for (PreferencePane* pane : window->panes())
        EXPECT_EQ(identifiers.at(window->panes().indexOf(pane)), pane->identifier());
    EXPECT_EQ(labels, (QStringList { "General", "Editor", "Preview", "Real Preview", "Custom CSS", "Script Assets", "Navigator" }));
    EXPECT_EQ(identifiers, (QStringList { "GeneralPreferences", "EditorPreferences", "StylesPreferences", "RealPreview",
                               "GlobalCustomCSS", "ScriptAssets", "NavigatorPreferences" }));
    RealmSetup::close();
}

// Closing only hides the window. The second openPreferences shows the same object again, and
// exactly one visible preferences window exists among the top-level widgets.
TEST(PreferencesWindow, OpeningTwiceShowsOneWindow)
{
    TVXPreferencesController controller;
    controller.openPreferences();
    TVXPreferencesWindowController* first = controller.preferencesWindowController();
    EXPECT_TRUE(first->isVisible());
    first->close();
    EXPECT_FALSE(first->isVisible());
    controller.openPreferences();
    EXPECT_EQ(controller.preferencesWindowController(), first);
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += qobject_cast<TVXPreferencesWindowController*>(w) != nullptr && w->isVisible();
    EXPECT_EQ(windows, 1);
}

// The window opens centred on the screen of the window it is asked from, whole on it, however
// low that window stands; a second opening keeps the place it was moved to.
TEST(PreferencesWindow, ItOpensWholeOnTheScreenOfTheActiveWindow)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    QMainWindow main;
    // The active window sits in the bottom-right corner of the available area, so a window centred
    // on it would cross the screen edge. The expectations instead require the frame to fit the
    // area with its centre within 4 px (Manhattan) of the area's centre.
    main.setGeometry(area.right() - 300, area.bottom() - 200, 280, 180);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &main; }));
    TVXPreferencesController controller;
    controller.openPreferences();
    TVXPreferencesWindowController* window = controller.preferencesWindowController();
    ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
    EXPECT_TRUE(area.contains(window->frameGeometry())) << window->frameGeometry().y() << " " << window->frameGeometry().height();
    EXPECT_LE((window->frameGeometry().center() - area.center()).manhattanLength(), 4);

    // After a close and a move, reopening keeps the position set by move() rather than centring
    // again.
    window->close();
    const QPoint moved = area.topLeft() + QPoint(10, 10);
    window->move(moved);
    main.activateWindow();
    controller.openPreferences();
    EXPECT_EQ(window->pos(), moved);
    window->close();
}

// The form that adds a Real Preview site opens inside the preferences window, beside the button.
TEST(PreferencesWindow, TheAddSiteFormStaysInsideTheWindow)
{
    ASSERT_TRUE(RealmSetup::setupInFolder(test::temporaryFolder()));
    {
        TVXPreferencesController controller;
        controller.openPreferences();
        TVXPreferencesWindowController* window = controller.preferencesWindowController();
        ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
        ASSERT_TRUE(window->selectPane(QStringLiteral("RealPreview")));
        auto* pane = window->findChild<RealPreviewPreferencesViewController*>();
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return pane->addBtn()->isVisible(); }));
        pane->addBtn()->click();
        RealPreviewPreferencesPopoverController* form = pane->popover();
        ASSERT_TRUE(test::waitUntil([&] { return form->isVisible(); }));
        const QRect inside = window->frameGeometry();
        const QRect placed = form->frameGeometry();
        EXPECT_TRUE(inside.contains(placed)) << "the form at " << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                             << placed.height() << " in a window at " << inside.x() << "," << inside.y() << " "
                                             << inside.width() << "x" << inside.height();
        // The button's rectangle is mapped to global coordinates to compare with the form's frame,
        // so the form must not cover it.
        EXPECT_FALSE(placed.intersects(QRect(pane->addBtn()->mapToGlobal(QPoint(0, 0)), pane->addBtn()->size())))
            << "the button stays in sight";
        form->close();
        window->close();
    }
    RealmSetup::close();
}

// Expected trace: showing logs "A appears". Choosing C logs "A disappears" then "C appears", and
// choosing C again logs nothing. selectPane("B") logs "C disappears" and "B appears", while an
// unknown identifier returns false and logs nothing. Closing logs "B disappears", and showing
// again brings back B, the last pane selected.
TEST(PreferencesWindow, SwitchingTellsTheOldPaneThenTheNewOne)
{
    QStringList log;
    TVXPreferencesWindowController window({ new RecordingPane("A", &log), new RecordingPane("B", &log), new RecordingPane("C", &log) }, "Preferences");
    EXPECT_TRUE(log.isEmpty()) << "nothing appears before the window is shown";
    window.showWindow();
    EXPECT_EQ(log, QStringList { "A appears" });
    window.toolbarActions().at(2)->trigger();
    EXPECT_EQ(window.selectedPane()->identifier(), "C");
    window.toolbarActions().at(2)->trigger(); // the pane shown: nothing
    EXPECT_TRUE(window.selectPane("B"));
    EXPECT_FALSE(window.selectPane("Z"));
    window.close();
    window.showWindow();
    EXPECT_EQ(log, (QStringList { "A appears", "A disappears", "C appears", "C disappears", "B appears", "B disappears", "B appears" }));
    // The toolbar's check mark follows the selected pane across the close and reopen.
    EXPECT_TRUE(window.toolbarActions().at(1)->isChecked());
    EXPECT_FALSE(window.toolbarActions().at(2)->isChecked());
}

// The document window has its own action bound to Ctrl+W, so the key has two possible receivers;
// which one acts depends only on which window is active.
TEST(PreferencesWindow, CtrlWClosesItOnlyWhenItIsActive)
{
    QStringList log;
    TVXPreferencesWindowController window({ new RecordingPane("A", &log) }, "Preferences");
    QMainWindow document;
    bool documentClosed = false;
    auto* closeDocument = new QAction(&document);
    closeDocument->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    QObject::connect(closeDocument, &QAction::triggered, [&] { documentClosed = true; });
    document.addAction(closeDocument);
    document.show();
    window.showWindow();

    // The document window is active: the command reaches it, and the preferences stay.
    QApplication::setActiveWindow(&document);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &document; }));
    pressCtrlW(&document);
    EXPECT_TRUE(documentClosed);
    EXPECT_TRUE(window.isVisible());

    documentClosed = false;
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &window; }));
    pressCtrlW(&window);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(documentClosed);
    // Closing through Ctrl+W tells the shown pane that it disappeared, just as close() does.
    EXPECT_EQ(log, (QStringList { "A appears", "A disappears" }));
}

TEST(PreferencesWindow, TheThemesHelpPageNamesPanesThatExist)
{
    // Reads the help page from the resources folder. simplified() collapses line breaks and runs
    // of spaces, so a reference split across lines still matches the pattern.
    QFile page(platform::resourcesDirectory() + QStringLiteral("/Help/themes.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    const QString text = QString::fromUtf8(page.readAll()).simplified();
    ASSERT_TRUE(RealmSetup::setupInFolder(test::temporaryFolder()));
    TVXPreferencesController controller;
    QStringList labels;
    for (QAction* item : controller.preferencesWindowController()->toolbarActions())
        labels << item->text();
    // The realm is closed once the labels are collected; the rest works only on strings.
    RealmSetup::close();
    // Captures the single word after "Preferences, ", so a cited pane name must be one word to be
    // found.
    static const QRegularExpression named(QStringLiteral("Preferences, (\\w+)"));
    QStringList mentioned;
    for (const QRegularExpressionMatch& match : named.globalMatch(text))
        mentioned << match.captured(1);
    // The page cites exactly Editor then Preview, and each must be one of the toolbar labels.
    EXPECT_EQ(mentioned, (QStringList { "Editor", "Preview" }));
    for (const QString& pane : std::as_const(mentioned))
        EXPECT_TRUE(labels.contains(pane)) << pane.toStdString();
}
