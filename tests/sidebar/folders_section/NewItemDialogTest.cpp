// The new file or folder dialog, driven during its modal loop.
#include "../folders/FolderFixtures.h"
#include "../support/QtPrinters.h"
#include "sidebar/NewFileSystemDialogController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace penwick;
using namespace penwick::test;

namespace {

// Runs `steps` on the dialog once its modal loop runs, then returns what the call answered.
std::optional<QString> runDialog(const QString& type, const QString& folder, const std::function<void(NewFileSystemDialogController&)>& steps)
{
    // A zero-delay timer fires only once an event loop handles events, and the next one to do so
    // is the modal loop that runForType starts, so the lambda finds the dialog already shown;
    // calling steps directly here would find no modal widget.
    QTimer::singleShot(0, [steps] {
        // qobject_cast gives null when there is no modal widget or it is some other kind, which
        // the check below turns into a test failure instead of a crash.
        auto* dialog = qobject_cast<NewFileSystemDialogController*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog";
            return;
        }
        steps(*dialog);
        // A successful Create closes the dialog itself; any other outcome leaves it open, and only
        // this cancel ends the modal loop so that runForType returns and the test does not hang.
        if (dialog->isVisible())
            dialog->cancelButton()->click();
    });
    // Blocks until the dialog closes, answering the created path after a successful Create and
    // nothing after a cancel.
    return NewFileSystemDialogController::runForType(type, folder);
}

class NewItemDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh folder in which notes.md already exists, so that name is always
        // taken.
        folder = temporaryFolder();
        makeFile(folder + "/notes.md", "original");
    }
    QString folder;
};

TEST_F(NewItemDialog, ShowsItsKindInTheTitleAndPrompt)
{
    // The kind is passed capitalised, yet type() answers "folder" and the texts use
    // "Folder"/"folder", so the kind is matched without regard to case.
    const auto result = runDialog("Folder", folder, [](NewFileSystemDialogController& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "New Folder");
        EXPECT_EQ(dialog.titleLabel()->text(), "Name of new folder");
        EXPECT_EQ(dialog.type(), "folder");
        // The name field starts empty, so Create starts disabled.
        EXPECT_FALSE(dialog.createButton()->isEnabled());
    });
    // The steps leave the dialog open, so runDialog cancels it and the answer is empty.
    EXPECT_FALSE(result);
}

// Sized to its contents and not resizable, before and after its message shows: a window manager
// draws no resize handle under the buttons, and no empty space stays where the message was.
TEST_F(NewItemDialog, ItIsAsLargeAsItsContentsAndNotResizable)
{
    runDialog("file", folder, [](NewFileSystemDialogController& dialog) {
        // Lets pending layout and resize events run before any size is read.
        QApplication::processEvents();
        // An equal minimum and maximum size is what makes the window not resizable.
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        EXPECT_EQ(dialog.size(), dialog.layout()->totalSizeHint());
        const QSize plain = dialog.size();
        EXPECT_GE(plain.width(), 300);
        // notes.md is taken, which makes the message label appear and the dialog grow.
        dialog.nameTextField()->setText("notes.md");
        QApplication::processEvents();
        ASSERT_TRUE(dialog.messageLabel()->isVisible());
        EXPECT_GT(dialog.height(), plain.height()) << "room for the message";
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        dialog.nameTextField()->setText("fresh.md");
        QApplication::processEvents();
        // With a free name the message hides, and the dialog must shrink to exactly its first
        // size, not merely to something smaller.
        EXPECT_EQ(dialog.size(), plain) << "back to its size without the message";
    });
}

TEST_F(NewItemDialog, SpacesAloneDisableCreateWithoutAMessageAndATakenNameSaysSo)
{
    runDialog("file", folder, [](NewFileSystemDialogController& dialog) {
        // A name that is empty after trimming disables Create but is no error worth a message.
        dialog.nameTextField()->setText("   ");
        EXPECT_FALSE(dialog.createButton()->isEnabled());
        EXPECT_FALSE(dialog.messageLabel()->isVisible());
        // Spaces at both ends are trimmed before the check, as the message quotes "notes.md"
        // without them.
        dialog.nameTextField()->setText(" notes.md ");
        EXPECT_FALSE(dialog.createButton()->isEnabled());
        EXPECT_TRUE(dialog.messageLabel()->isVisible());
        EXPECT_EQ(dialog.messageLabel()->text(), "'notes.md' already exists");
        dialog.nameTextField()->setText("fresh.md");
        EXPECT_TRUE(dialog.createButton()->isEnabled());
        EXPECT_FALSE(dialog.messageLabel()->isVisible());
    });
}

TEST_F(NewItemDialog, AFolderOverAFileFailsAndTheDialogStaysOpenUntilCancel)
{
    const auto result = runDialog("folder", folder, [](NewFileSystemDialogController& dialog) {
        dialog.nameTextField()->setText("notes.md");
        // For a folder, the taken name still enables Create, so here it is the attempt itself that
        // fails.
        ASSERT_TRUE(dialog.createButton()->isEnabled());
        dialog.createButton()->click();
        // A failed Create keeps the dialog open with its error and no path, so another name can be
        // tried.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.messageLabel()->text(), "Error creating folder");
        EXPECT_FALSE(dialog.newItemPath());
    });
    EXPECT_FALSE(result);
    // The file in the way is left as it was.
    EXPECT_TRUE(QFileInfo(folder + "/notes.md").isFile());
}

TEST_F(NewItemDialog, AFileThatAppearedAfterTheCheckIsNeverReplaced)
{
    const auto result = runDialog("file", folder, [&](NewFileSystemDialogController& dialog) {
        dialog.nameTextField()->setText("late.md");
        ASSERT_TRUE(dialog.createButton()->isEnabled());
        // The file is made after the check that enabled Create and before the click, so creation
        // must refuse an existing file when it writes instead of trusting the earlier check.
        makeFile(folder + "/late.md", "someone else's");
        dialog.createButton()->click();
        EXPECT_EQ(dialog.messageLabel()->text(), "Error creating file");
    });
    EXPECT_FALSE(result);
    QFile late(folder + "/late.md");
    ASSERT_TRUE(late.open(QIODevice::ReadOnly));
    // Unchanged contents show the late file was neither overwritten nor truncated.
    EXPECT_EQ(late.readAll(), "someone else's");
}

TEST_F(NewItemDialog, ANestedNameCreatesTheFolderThenTheFile)
{
    const auto result = runDialog("file", folder, [](NewFileSystemDialogController& dialog) {
        // The name is trimmed, and the folder "notes" that does not exist yet is made before the
        // file inside it.
        dialog.nameTextField()->setText(" notes/today.md ");
        dialog.createButton()->click();
    });
    EXPECT_EQ(result, folder + "/notes/today.md");
    EXPECT_TRUE(QFileInfo(folder + "/notes").isDir());
    EXPECT_TRUE(QFileInfo(folder + "/notes/today.md").isFile());

    const auto made = runDialog("folder", folder, [](NewFileSystemDialogController& dialog) {
        dialog.nameTextField()->setText("a/b");
        // Return in the name field acts as Create; for a folder, both a and its child b are made.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dialog.nameTextField(), &enter);
    });
    EXPECT_EQ(made, folder + "/a/b");
    EXPECT_TRUE(QFileInfo(folder + "/a/b").isDir());
}

TEST_F(NewItemDialog, ANameThatLeavesTheFolderIsRefused)
{
    const QString base = folder + "/newdir";
    makeFolder(base);
    for (const QString& type : { QStringLiteral("folder"), QStringLiteral("file") }) {
        // "../esc2" and "a/../../esc3" both clean to a path one level above base, such as
        // folder/esc2; ".." is the parent itself and "." is the folder itself, neither of which
        // counts as inside.
        for (const QString& name : { QStringLiteral("../esc2"), QStringLiteral("a/../../esc3"), QStringLiteral(".."), QStringLiteral(".") }) {
            const auto result = runDialog(type, base, [&](NewFileSystemDialogController& dialog) {
                dialog.nameTextField()->setText(name);
                EXPECT_FALSE(dialog.createButton()->isEnabled()) << name.toStdString();
                EXPECT_TRUE(dialog.messageLabel()->isVisible()) << name.toStdString();
                EXPECT_EQ(dialog.messageLabel()->text(), "'" + name + "' is not inside the folder");
                // Even when pressed regardless, nothing is made outside.
                dialog.createOrCancel(1);
            });
            EXPECT_FALSE(result) << name.toStdString();
        }
    }
    // Had either name escaped, it would have landed here, in the parent of base.
    EXPECT_FALSE(QFileInfo::exists(folder + "/esc2"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/esc3"));

    // A name that comes back into the folder is taken as its cleaned path.
    const auto inside = runDialog("folder", base, [](NewFileSystemDialogController& dialog) {
        // "x/../kept" cleans to "kept", which stays inside base; x is never made.
        dialog.nameTextField()->setText("x/../kept");
        dialog.createButton()->click();
    });
    EXPECT_EQ(inside, base + "/kept");
    EXPECT_TRUE(QFileInfo(base + "/kept").isDir());
}

// A link inside the folder that leads out of it ("root -> /", "up -> ..") is not a way out: the
// part of the name that exists is followed to where it really is. A link that stays inside is.
TEST_F(NewItemDialog, ANameThroughALinkThatLeadsOutOfTheFolderIsRefused)
{
    const QString base = folder + "/inside";
    const QString outside = temporaryFolder();
    makeFolder(base + "/sub");
    // The links: root to the file system root, up to the parent of base, away to another temporary
    // folder, and inner to sub; the relative targets resolve against the folder that holds the
    // link.
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), base + "/root"));
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), base + "/up"));
    ASSERT_TRUE(QFile::link(outside, base + "/away"));
    ASSERT_TRUE(QFile::link(QStringLiteral("sub"), base + "/inner"));
    const QString tmp = QDir::tempPath();
    for (const QString& type : { QStringLiteral("folder"), QStringLiteral("file") }) {
        const QString made = QStringLiteral("made-") + type;
        // With a temp path of "/tmp", "root/tmp/made-file" leads to /tmp/made-file;
        // "up/inside/up/" passes back through base but ends in its parent; "away/deeper/" does not
        // exist past away, so only away is followed and already leads out.
        for (const QString& name : { "root" + tmp + "/" + made, "up/" + made, "away/" + made, "away/deeper/" + made, "up/inside/up/" + made }) {
            const auto result = runDialog(type, base, [&](NewFileSystemDialogController& dialog) {
                dialog.nameTextField()->setText(name);
                EXPECT_FALSE(dialog.createButton()->isEnabled()) << name.toStdString();
                EXPECT_EQ(dialog.messageLabel()->text(), "'" + name + "' is not inside the folder");
                dialog.createOrCancel(1); // pressed regardless: nothing is made
            });
            EXPECT_FALSE(result) << name.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(tmp + "/" + made));
        EXPECT_FALSE(QFileInfo::exists(folder + "/" + made));
        EXPECT_FALSE(QFileInfo::exists(outside + "/" + made));
        EXPECT_FALSE(QFileInfo::exists(outside + "/deeper"));

        // inner leads to sub, which is inside base, so the same kind of name is allowed here.
        const auto kept = runDialog(type, base, [&](NewFileSystemDialogController& dialog) {
            dialog.nameTextField()->setText("inner/" + made);
            EXPECT_TRUE(dialog.createButton()->isEnabled());
            dialog.createButton()->click();
        });
        // The answered path keeps the link's name, while the item is really made in sub.
        EXPECT_EQ(kept, base + "/inner/" + made);
        EXPECT_TRUE(QFileInfo::exists(base + "/sub/" + made));
    }
    // The folder itself may be reached through a link.
    ASSERT_TRUE(QFile::link(base, folder + "/base-link"));
    // When the folder is itself a link, it is resolved too, so names that lead into base still
    // count as inside.
    const auto throughLink = runDialog("file", folder + "/base-link", [](NewFileSystemDialogController& dialog) {
        dialog.nameTextField()->setText("linked.md");
        dialog.createButton()->click();
    });
    EXPECT_EQ(throughLink, folder + "/base-link/linked.md");
    EXPECT_TRUE(QFileInfo(base + "/linked.md").isFile());
}

// A name longer than the file system takes says so, before Create and instead of a bare error.
TEST_F(NewItemDialog, ANameTooLongSaysSo)
{
    for (const QString& type : { QStringLiteral("folder"), QStringLiteral("file") }) {
        // 256 'n' are 256 bytes, and 128 'é' are also 256 bytes in UTF-8 at two bytes each, so the
        // limit counts encoded bytes per part of the path, not characters.
        for (const QString& name : { QString(256, QLatin1Char('n')), QStringLiteral("sub/") + QString(128, QChar(0xe9)) }) {
            const auto result = runDialog(type, folder, [&](NewFileSystemDialogController& dialog) {
                dialog.nameTextField()->setText(name);
                EXPECT_FALSE(dialog.createButton()->isEnabled());
                EXPECT_TRUE(dialog.messageLabel()->isVisible());
                EXPECT_EQ(dialog.messageLabel()->text(), QStringLiteral("The name is too long: 256 bytes, at most 255"));
                // Pressing Create regardless keeps the same message instead of replacing it with a
                // bare error.
                dialog.createOrCancel(1);
                EXPECT_EQ(dialog.messageLabel()->text(), QStringLiteral("The name is too long: 256 bytes, at most 255"));
            });
            EXPECT_FALSE(result);
        }
        const auto fits = runDialog(type, folder, [&](NewFileSystemDialogController& dialog) {
            // 255 'f' is 255 bytes and 127 'é' is 254 bytes, so each part fits exactly or nearly.
            dialog.nameTextField()->setText(QString(255, QLatin1Char('f')) + QStringLiteral("/") + QString(127, QChar(0xe9)));
            EXPECT_TRUE(dialog.createButton()->isEnabled());
            dialog.createButton()->click();
        });
        EXPECT_TRUE(fits) << "255 bytes is the longest name allowed";
        // Removed so that the next kind's run does not find the name taken.
        QDir(folder + "/" + QString(255, QLatin1Char('f'))).removeRecursively();
    }
    // "sub" was never made, so the whole name is checked before any folder on the way is created.
    EXPECT_FALSE(QFileInfo::exists(folder + "/sub"));
}

} // namespace
