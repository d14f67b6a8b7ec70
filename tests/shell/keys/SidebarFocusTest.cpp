// Opening a row of the sidebar for good (a double click, Ctrl+Return) leaves the keyboard with the
// editor of the tab it opened; a single click only shows the document and the row keeps the
// keys, where BackSpace asks to delete the row and never edits the text; a sidebar folded out
// of sight never keeps them.
#include "RecordingDialogs.h"
#include "XvfbServer.h"
#include "platform/text/TextView.h"
#include "platform/treelist/TreeListModel.h"
#include "platform/treelist/TreeListView.h"
#include "shell/AnimatedSplitView.h"
#include "shell/MainWindowLayout.h"
#include "shell/TVXAppDelegate.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentController.h"
#include "shell/TVXDocumentWindowController.h"
#include "shell/TVXTextEditorViewController.h"
#include "shell/TVXWindowSplitViewController.h"
#include "sidebar/FoldersNavigator.h"
#include "sidebar/SidebarManager.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace penwick;

namespace {

// Whether two colours are the same to the eye (the style shades a fill by a step or two).
bool looksLike(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 && std::abs(a.blue() - b.blue()) <= 6;
}

class SidebarFocus : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TVXTextEditorViewController::installAsEditorFactory(); }

    void SetUp() override
    {
        PENWICK_REQUIRE_XVFB();
        folder = test::temporaryFolder() + QStringLiteral("/project");
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const char* name : { "README.md", "other.md", "later.md" }) {
            QFile file(folder + QLatin1Char('/') + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("text\n");
        }
        delegate.setWindowFactory([this] { return MainWindowLayout::makeDocumentWindow(&delegate); });
        delegate.applicationWillFinishLaunching({ QStringLiteral("Penwick") });
        delegate.openPaths({ folder + QStringLiteral("/other.md") });
        ASSERT_EQ(delegate.windowControllers().size(), 1);
        controller = delegate.windowControllers().first();
        layout = controller->findChild<MainWindowLayout*>();
        ASSERT_TRUE(layout);
        list = layout->sourceList();
        controller->window()->setGeometry(40, 40, 1100, 720);
        controller->showWindow();
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == controller->window(); }));
        layout->sidebarManager()->addAsARootFolder(folder);
        ASSERT_TRUE(rowOf(QStringLiteral("README.md")));
        list->expandItem(layout->sidebarManager()->foldersNavigator()->rootFolders().front());
        list->layoutItemsNow();
        ASSERT_TRUE(list->viewport()->rect().contains(centerOf(QStringLiteral("other.md"))));
    }

    platform::TreeListItemPtr rowOf(const QString& name) const
    {
        FoldersNavigator* folders = layout->sidebarManager()->foldersNavigator();
        for (const FolderItemPtr& root : folders->rootFolders()) {
            if (FolderItemPtr found = folders->findItemAtPath(folder + QLatin1Char('/') + name, root))
                return found;
        }
        return nullptr;
    }
    // As the X server reports a double click: press, release, press (with the double click), release.
    void doubleClick(const QString& name) const
    {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centerOf(name));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centerOf(name));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, centerOf(name));
    }
    QPoint centerOf(const QString& name) const
    {
        return list->visualRect(list->listModel()->indexForItem(rowOf(name).get())).center();
    }
    TVXDocument* documentNamed(const QString& name) const
    {
        for (TVXDocument* document : controller->documentsInTabOrder()) {
            if (QFileInfo(document->filePath()).fileName() == name)
                return document;
        }
        return nullptr;
    }
    // Whether the keys go to the editor of the tab showing `name`.
    bool keysGoToEditorOf(const QString& name) const
    {
        TVXDocument* document = documentNamed(name);
        if (!document || controller->document() != document)
            return false;
        QWidget* editor = controller->getActiveEditorTextView();
        QWidget* focus = QApplication::focusWidget();
        return editor && focus && (focus == editor || editor->isAncestorOf(focus));
    }
    bool listHasKeys() const
    {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == list || list->isAncestorOf(focus));
    }
    // The colour of the row, at its right end (past its title).
    QColor shownColorOf(const QString& name) const
    {
        list->viewport()->repaint();
        const QImage image = list->viewport()->grab().toImage();
        const QRect row = list->visualRect(list->listModel()->indexForItem(rowOf(name).get()));
        return image.pixelColor(list->viewport()->width() - 6, row.center().y());
    }
    QString describeFocus() const
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(' ') + focus->objectName() : QStringLiteral("nothing");
    }

    QString folder;
    // A question the list would ask (BackSpace on a row) is answered as Return answered it.
    test::RecordingDialogs dialogs;
    TVXDocumentController documents;
    TVXAppDelegate delegate { &documents };
    TVXDocumentWindowController* controller = nullptr;
    MainWindowLayout* layout = nullptr;
    platform::TreeListView* list = nullptr;
};

} // namespace

TEST_F(SidebarFocus, OpeningARowForGoodGivesItsEditorTheKeysAndASingleClickLeavesThemWithTheRow)
{
    // A double click on a file not yet open: the second click must not take the keys back.
    doubleClick("README.md");
    ASSERT_TRUE(test::waitUntil([&] { return keysGoToEditorOf("README.md"); })) << describeFocus().toStdString()
        << " tabs " << controller->documentsInTabOrder().size() << " front " << (controller->document() ? controller->document()->filePath().toStdString() : "");

    // A single click on a row whose document is open already (another tab in front), and on one
    // that is not open: the document shows, the row keeps the keys, and BackSpace there asks
    // about the file (answered with the default, Cancel) without touching any text.
    dialogs.pressReturn = true;
    delegate.openPaths({ folder + QStringLiteral("/other.md") });
    ASSERT_TRUE(test::waitUntil([&] { return keysGoToEditorOf("other.md"); }));
    const struct {
        const char* name;
        bool openAlready;
    } clicks[] = { { "README.md", true }, { "later.md", false } };
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.name);
        ASSERT_EQ(documentNamed(click.name) != nullptr, click.openAlready);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centerOf(click.name));
        ASSERT_TRUE(test::waitUntil([&] { return controller->document() == documentNamed(click.name) && documentNamed(click.name); }));
        EXPECT_TRUE(listHasKeys()) << describeFocus().toStdString();
        // The row shows that it has the keys: the strong highlight, not the muted one.
        EXPECT_TRUE(looksLike(shownColorOf(click.name), list->palette().color(QPalette::Active, QPalette::Highlight)))
            << shownColorOf(click.name).name().toStdString();
        const QString text = controller->getActiveEditorTextView()->string();
        const qsizetype alerts = dialogs.alerts.size();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        ASSERT_EQ(dialogs.alerts.size(), alerts + 1) << "BackSpace on the row asks";
        EXPECT_EQ(dialogs.alerts.back().messageText, QStringLiteral("Delete '%1'?").arg(QString::fromLatin1(click.name)));
        EXPECT_EQ(dialogs.alerts.back().defaultButton, std::optional<int>(1));
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + QString::fromLatin1(click.name)));
        EXPECT_EQ(controller->getActiveEditorTextView()->string(), text);
        EXPECT_FALSE(controller->document()->isDocumentEdited());
    }
    const qsizetype asked = dialogs.alerts.size();

    // A double click on it, open already.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centerOf("other.md"));
    doubleClick("README.md");
    EXPECT_TRUE(test::waitUntil([&] { return keysGoToEditorOf("README.md"); })) << describeFocus().toStdString();

    // Ctrl+Return on the selected row, typed in the list.
    list->setFocus(Qt::OtherFocusReason);
    list->selectRowIndexes({ list->rowForItem(rowOf("other.md")) }, false);
    QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(test::waitUntil([&] { return keysGoToEditorOf("other.md"); })) << describeFocus().toStdString();
    // The chosen row no longer looks as if it had the keys.
    EXPECT_TRUE(looksLike(shownColorOf("other.md"), list->unfocusedHighlight())) << shownColorOf("other.md").name().toStdString();
    EXPECT_FALSE(looksLike(list->unfocusedHighlight(), list->palette().color(QPalette::Active, QPalette::Highlight)));

    // What is typed on goes into the text; BackSpace deletes a character, not the file.
    QTest::keyClicks(QApplication::focusWidget(), "ab");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    ASSERT_TRUE(keysGoToEditorOf("other.md"));
    EXPECT_TRUE(controller->getActiveEditorTextView()->string().startsWith("a")) << controller->getActiveEditorTextView()->string().toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + "/other.md"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/README.md"));
    EXPECT_EQ(dialogs.alerts.size(), asked);
}

TEST_F(SidebarFocus, AFoldedSidebarNeverKeepsTheKeys)
{
    TVXWindowSplitViewController* split = layout->splitViewController();
    // Folded with the panel's button or menu item, at once or animated.
    for (const bool animated : { false, true }) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        split->setNavigatorState(1, false);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centerOf("README.md"));
        list->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(listHasKeys());
        split->setNavigatorState(0, animated);
        EXPECT_TRUE(test::waitUntil([&] { return !listHasKeys() && split->currentNavigatorPaneState() == 0; }))
            << describeFocus().toStdString();
        EXPECT_TRUE(keysGoToEditorOf(QFileInfo(controller->document()->filePath()).fileName())) << describeFocus().toStdString();
        // Jump to Sidebar does not hand the keys to a sidebar out of sight.
        controller->jumpToSidebar();
        EXPECT_FALSE(listHasKeys());
    }

    // Distraction-free mode after a click in the sidebar.
    split->setNavigatorState(1, false);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centerOf("README.md"));
    list->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(listHasKeys());
    split->enterDistractionFreeMode();
    EXPECT_TRUE(test::waitUntil([&] { return !listHasKeys(); })) << describeFocus().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_TRUE(QFileInfo::exists(folder + "/README.md"));
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    split->exitDistractionFreeMode();
}
