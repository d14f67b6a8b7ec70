// File > Open with the real dialog, worked as a person works it: a file and a folder can both
// be chosen, by typing a name, by selecting in the list and pressing Open, or by a double click.
#include "PlainEditorViewController.h"

#include "platform/Dialogs.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentController.h"
#include "TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace penwick;

namespace {

// Walks the application's top-level widgets and returns the first visible QFileDialog, or null
// while none shows. A hidden dialog left from an earlier case is passed over by the isVisible
// check.
QFileDialog* shownDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The dialog's parts, found as a person finds them on the screen.
struct Panel {
    // Set once by whileTheDialogShows. Every accessor dereferences it, so a Panel is only used
    // while that dialog is up.
    QFileDialog* dialog = nullptr;
    // Found by its object name. Callers use the result without a null check, so the dialog must
    // have a child with this name.
    QLineEdit* nameField() const { return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
    // Takes the Open button from the dialog's button box. It is null when there is no box of that
    // name or the box has no Open role, and the test cases click it without checking.
    QPushButton* openButton() const
    {
        auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        return box ? box->button(QDialogButtonBox::Open) : nullptr;
    }
    // Both a detail tree and a plain list may exist, and only the one for the current view mode is
    // visible. The first visible one of the two is what a person would click; null when neither
    // shows.
    QAbstractItemView* list() const
    {
        for (const char* name : { "treeView", "listView" }) {
            auto* view = dialog->findChild<QAbstractItemView*>(QLatin1String(name));
            if (view && view->isVisible())
                return view;
        }
        return nullptr;
    }
    // Turns a path into the index of the row the visible view draws, so visualRect and clicks land
    // on that row. The result is invalid when the file system model, the view or the path is
    // missing.
    QModelIndex row(const QString& path) const
    {
        auto* model = dialog->findChild<QFileSystemModel*>();
        QAbstractItemView* view = list();
        if (!model || !view)
            return {};
        const QModelIndex source = model->index(path);
        auto* proxy = view->model();
        if (!source.isValid())
            return {};
        // When the view shows the file system model directly, the source index is already the one
        // it draws.
        if (proxy == model)
            return source;
        // The view may show the file system through a filter model.
        for (int r = 0; r < proxy->rowCount(view->rootIndex()); ++r) {
            const QModelIndex shown = proxy->index(r, 0, view->rootIndex());
            if (shown.data(QFileSystemModel::FilePathRole).toString() == path)
                return shown;
        }
        return {};
    }
    // Types a name into the name field, as keys.
    void typeName(const QString& text) const
    {
        // Select-all followed by Backspace clears whatever the dialog had prefilled, so the typed
        // text replaces it instead of being appended. keyClicks then sends each character, so the
        // dialog reacts to every key as it would to a person.
        nameField()->setFocus();
        nameField()->selectAll();
        QTest::keyClick(nameField(), Qt::Key_Backspace);
        QTest::keyClicks(nameField(), text);
    }
    // Goes into `folder` by typing its path and Return, as a person does to get somewhere.
    bool goTo(const QString& folder) const
    {
        // The trailing slash makes the text a folder path, and Return goes into it. The wait
        // compares canonical paths because the dialog's directory and the requested one may differ
        // only by links. It returns false after 60 s if the dialog never arrives there.
        typeName(folder + QLatin1Char('/'));
        QTest::keyClick(nameField(), Qt::Key_Return);
        return test::waitUntil([&] { return QDir(dialog->directory()).canonicalPath() == QDir(folder).canonicalPath(); }, 60000);
    }
    // Waits until the list shows `path` (the folder is read in the background).
    QModelIndex waitForRow(const QString& path) const
    {
        QModelIndex found;
        // The row must also have a valid visual rect, because the model can know a row before the
        // view has laid it out. After 10 s the last lookup is returned, possibly invalid.
        test::waitUntil([&] { return (found = row(path)).isValid() && list()->visualRect(found).isValid(); }, 10000);
        return found;
    }
    // The first click, with no modifier, replaces any selection, and each later click with Control
    // adds to it. So { folderRow, fileRow } ends with both rows selected. Every index must be
    // valid and visible.
    void select(const QList<QModelIndex>& rows) const
    {
        QAbstractItemView* view = list();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QPoint at = view->visualRect(rows[i]).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier, at);
        }
    }
    void doubleClick(const QModelIndex& row) const
    {
        QAbstractItemView* view = list();
        const QPoint at = view->visualRect(row).center();
        // A single click first makes the row current, as a person's first press does, before the
        // double click activates it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
};

// Runs `person` on the open dialog once it shows, while the controller's Open runs.
void whileTheDialogShows(const std::function<void(const Panel&)>& person)
{
    // The timer is armed before the caller's Open call and fires from whatever event loop runs
    // while the dialog is up. It owns itself: it is the context of its own connection and deletes
    // itself once a dialog is found, so person runs at most once.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, person] {
        QFileDialog* dialog = shownDialog();
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        // The window manager gives the new dialog the focus.
        dialog->activateWindow();
        // Keys and clicks from QTest need the dialog active. On a timeout the failure is only
        // recorded and person still runs.
        if (!test::waitUntil([&] { return dialog->isActiveWindow(); }, 60000))
            ADD_FAILURE() << "the dialog never became the active window";
        // An ASSERT inside person returns from it early and leaves the dialog open. The reject
        // below then closes it, so the caller's Open call returns.
        person(Panel { dialog });
        // A person who could not choose gives up, so the test ends.
        if (QFileDialog* still = shownDialog())
            still->reject();
    });
    poll->start();
}

// Each test gets a fresh temporary folder holding first.md and docs/inner.md, a plain editor
// factory scope and a controller. Members are initialised in declaration order, so dir exists
// before the constructor body uses it, and the controller is destroyed first.
class OpenPanel : public ::testing::Test {
protected:
    OpenPanel()
    {
        QDir().mkpath(dir + QStringLiteral("/docs"));
        for (const QString& name : { QStringLiteral("/first.md"), QStringLiteral("/docs/inner.md") }) {
            QFile file(dir + name);
            // Open and write failures are not checked here. A missing file shows up later as a row
            // wait that times out.
            file.open(QIODevice::WriteOnly);
            file.write("# Text\n");
        }
    }
    ~OpenPanel() override
    {
        // The controller's list is copied first, so removing documents does not change the list
        // being walked.
        for (TVXDocument* document : QList<TVXDocument*>(controller.documents()))
            controller.removeDocument(document);
    }
    // What File > Open opened: file paths, folders marked with a trailing "/".
    QStringList opened() const
    {
        // The paths are sorted so the comparison does not depend on the order of opening. Opening
        // docs and first.md gives "<dir>/docs/" and "<dir>/first.md".
        QStringList paths;
        for (TVXDocument* document : controller.documents())
            paths << QDir(document->filePath()).canonicalPath() + (document->isDirectory() ? QStringLiteral("/") : QString());
        paths.sort();
        return paths;
    }
    // Resolves links, such as a linked temporary root, so expected paths match opened(). Per QDir,
    // the result is empty for a path that does not exist.
    QString canonical(const QString& relative) const { return QDir(dir + relative).canonicalPath(); }

    QString dir = test::temporaryFolder();
    test::PlainEditorFactoryScope factory;
    TVXDocumentController controller;
};

} // namespace

// Each case is one way a person chooses, run in turn with a fresh dialog. The expected list names
// what the controller then holds, with folders ending in "/".
TEST_F(OpenPanel, AFileOrAFolderIsChosenByNameBySelectionOrByADoubleClick)
{
    const QString file = canonical(QStringLiteral("/first.md"));
    const QString folder = canonical(QStringLiteral("/docs"));
    const QString inner = canonical(QStringLiteral("/docs/inner.md"));
    const struct {
        const char* how;
        std::function<void(const Panel&)> person;
        QStringList expected;
    } cases[] = {
        { "a file's name typed, then Open",
            [&](const Panel& panel) {
                ASSERT_TRUE(panel.goTo(dir));
                panel.typeName(QStringLiteral("first.md"));
                // Open is clicked only once it is enabled, which may come after the last key. A
                // failed ASSERT leaves the dialog to be rejected by whileTheDialogShows.
                ASSERT_TRUE(test::waitUntil([&] { return panel.openButton()->isEnabled(); }, 60000)) << "Open stays disabled on a file";
                QTest::mouseClick(panel.openButton(), Qt::LeftButton);
            },
            { file } },
        { "a file selected in the list, then Open",
            [&](const Panel& panel) {
                ASSERT_TRUE(panel.goTo(dir));
                const QModelIndex row = panel.waitForRow(file);
                ASSERT_TRUE(row.isValid());
                panel.select({ row });
                // No wait is needed here: clicking a file row is expected to enable Open at once.
                ASSERT_TRUE(panel.openButton()->isEnabled()) << "Open stays disabled on a file";
                QTest::mouseClick(panel.openButton(), Qt::LeftButton);
            },
            { file } },
        { "a file double-clicked",
            [&](const Panel& panel) {
                ASSERT_TRUE(panel.goTo(dir));
                const QModelIndex row = panel.waitForRow(file);
                ASSERT_TRUE(row.isValid());
                panel.doubleClick(row);
            },
            { file } },
        { "a folder selected in the list, then Open",
            [&](const Panel& panel) {
                ASSERT_TRUE(panel.goTo(dir));
                const QModelIndex row = panel.waitForRow(folder);
                ASSERT_TRUE(row.isValid());
                panel.select({ row });
                // With a folder selected, Open must open the folder itself as a document instead
                // of going into it, hence the expected "docs/".
                ASSERT_TRUE(panel.openButton()->isEnabled());
                QTest::mouseClick(panel.openButton(), Qt::LeftButton);
            },
            { folder + QLatin1Char('/') } },
        { "a folder's name typed, then Return",
            [&](const Panel& panel) {
                ASSERT_TRUE(panel.goTo(dir));
                // The name has no trailing slash, unlike in goTo, so Return opens the folder
                // instead of entering it.
                panel.typeName(QStringLiteral("docs"));
                ASSERT_TRUE(test::waitUntil([&] { return panel.openButton()->isEnabled(); }, 60000));
                QTest::keyClick(panel.nameField(), Qt::Key_Return);
            },
            { folder + QLatin1Char('/') } },
        { "a file and a folder selected together, then Open",
            [&](const Panel& panel) {
                ASSERT_TRUE(panel.goTo(dir));
                const QModelIndex fileRow = panel.waitForRow(file);
                const QModelIndex folderRow = panel.waitForRow(folder);
                ASSERT_TRUE(fileRow.isValid() && folderRow.isValid());
                // The folder is clicked plainly and the file with Control, so both stay selected.
                // Since expected is sorted, the order of the two rows does not matter.
                panel.select({ folderRow, fileRow });
                QTest::mouseClick(panel.openButton(), Qt::LeftButton);
            },
            { file, folder + QLatin1Char('/') } },
        { "a folder double-clicked goes into it; a file there double-clicked",
            [&](const Panel& panel) {
                ASSERT_TRUE(panel.goTo(dir));
                const QModelIndex folderRow = panel.waitForRow(folder);
                ASSERT_TRUE(folderRow.isValid());
                panel.doubleClick(folderRow);
                // The dialog must still be showing the folder's contents and not have closed: a
                // double click on a folder only navigates.
                ASSERT_TRUE(test::waitUntil([&] { return QDir(panel.dialog->directory()).canonicalPath() == folder; }, 60000));
                ASSERT_TRUE(panel.dialog->isVisible()) << "a double click on a folder goes into it";
                const QModelIndex row = panel.waitForRow(inner);
                ASSERT_TRUE(row.isValid());
                panel.doubleClick(row);
            },
            { inner } },
    };
    // Documents from the previous case are removed, so opened() reports only this case. The flag
    // `shown` catches a dialog that never appeared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        for (TVXDocument* document : QList<TVXDocument*>(controller.documents()))
            controller.removeDocument(document);
        bool shown = false;
        whileTheDialogShows([&](const Panel& panel) {
            shown = true;
            c.person(panel);
        });
        // The poll must already be armed here, since the checks below expect the dialog to have
        // been worked before this call returns.
        controller.openDocument(); // File > Open… (Ctrl+O)
        EXPECT_TRUE(shown);
        QStringList expected = c.expected;
        // Sorted to match the sorted paths from opened().
        expected.sort();
        EXPECT_EQ(opened(), expected) << "opened: " << opened().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(OpenPanel, CancelOpensNothingAndTheNewWindowBoxIsKept)
{
    whileTheDialogShows([&](const Panel& panel) {
        auto* box = panel.dialog->findChild<QCheckBox*>();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QStringLiteral("Open in new window"));
        ASSERT_TRUE(box->isVisible());
        // On the box itself: the row is wider than the box and its title.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(box->height() / 2, box->height() / 2));
        EXPECT_TRUE(box->isChecked());
        panel.dialog->reject();
    });
    controller.openDocument();
    EXPECT_TRUE(opened().isEmpty());
    // Cancel still leaves the checkbox's state with the controller, although nothing was opened.
    EXPECT_TRUE(controller.openInNewWindowRequested());
}

// The save panel says when a typed name is longer than the folder allows (in bytes, also where
// Qt, counting characters, would leave Save on), and the note goes when the name fits.
TEST_F(OpenPanel, TheSavePanelSaysWhenANameIsTooLong)
{
    // The limit is counted in bytes. 256 ASCII letters make 256 bytes, and 128 é make 256 bytes in
    // UTF-8, so both are too long. 255 letters fit exactly.
    const struct {
        QString name;
        bool tooLong;
    } cases[] = {
        { QString(256, QLatin1Char('n')), true },
        { QString(128, QChar(0xe9)), true }, // 256 bytes in 128 characters
        { QString(255, QLatin1Char('n')), false },
        { QStringLiteral("short.md"), false },
    };
    std::vector<std::pair<bool, QString>> seen;
    whileTheDialogShows([&](const Panel& panel) {
        QLabel* note = nullptr;
        // Without the note label nothing is recorded, and the size check below then fails.
        if (!test::waitUntil([&] { return (note = panel.dialog->findChild<QLabel*>(QStringLiteral("nameLengthNote"))) != nullptr; }, 60000))
            return;
        for (const auto& c : cases) {
            // setText replaces the name in one change, and the note is read right after it. So the
            // note must update synchronously with the text.
            panel.nameField()->setText(c.name);
            seen.emplace_back(note->isVisible(), note->text());
        }
    });
    platform::SavePanelOptions options;
    options.title = QStringLiteral("Save");
    options.directory = dir;
    // No one presses Save, and the leftover dialog is rejected, so the panel reports no choice.
    EXPECT_FALSE(platform::QtDialogs().runSavePanel(nullptr, options));
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        // Only a too-long name checks the note's text. For the fitting names, only the note's
        // being hidden is checked.
        EXPECT_EQ(seen[i].first, cases[i].tooLong) << i;
        if (cases[i].tooLong) {
            EXPECT_EQ(seen[i].second, QStringLiteral("The name is too long: 256 bytes, at most 255")) << i;
        }
    }
}

namespace {

// The real dialogs, with the alerts that follow a choice written down instead of shown.
class AlertsNoted : public platform::QtDialogs {
public:
    // Registers itself as the current dialogs for its lifetime and unregisters on destruction.
    // Returning 0 answers every alert as if its first button were pressed.
    AlertsNoted() { platform::Dialogs::setCurrent(this); }
    ~AlertsNoted() override { platform::Dialogs::setCurrent(nullptr); }
    int runModalAlert(QWidget*, const platform::AlertSpec& alert) override
    {
        alerts << alert.messageText + QLatin1Char('|') + alert.informativeText;
        return 0;
    }
    QStringList alerts;
};

} // namespace

// A loop of links chosen in the dialog is taken, and the opening says what it is; the dialog
// itself puts up no box of its own.
TEST_F(OpenPanel, ALoopOfLinksChosenSaysItIsALoop)
{
    // Each link points at the other. The first one dangles until the second exists.
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/loop2.md"), dir + QStringLiteral("/loop1.md")));
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/loop1.md"), dir + QStringLiteral("/loop2.md")));
    AlertsNoted dialogs;
    QStringList boxes;
    whileTheDialogShows([&](const Panel& panel) {
        ASSERT_TRUE(panel.goTo(dir));
        panel.typeName(QStringLiteral("loop1.md"));
        // A box the dialog raises is read and closed, as a person would.
        QTimer closer;
        // The timer lives on the stack of this lambda and fires while the waits below run the
        // event loop. Any visible message box is recorded and rejected so it cannot block the
        // dialog.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    boxes << box->text();
                    box->reject();
                }
            }
        });
        closer.start(20);
        QTest::keyClick(panel.nameField(), Qt::Key_Return);
        // This ends as soon as the dialog has closed on the chosen name or a box has appeared,
        // after at most 10 s.
        test::waitUntil([&] { return !shownDialog() || !boxes.isEmpty(); }, 10000);
    });
    controller.openDocument();
    // Any text recorded here came from a box the file dialog raised itself, which the test
    // forbids.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(dialogs.alerts,
        QStringList { QStringLiteral("Error opening loop1.md|“loop1.md” is a loop of symbolic links: they lead round to each other "
                                     "and never to a file.") });
    EXPECT_TRUE(opened().isEmpty());
}
