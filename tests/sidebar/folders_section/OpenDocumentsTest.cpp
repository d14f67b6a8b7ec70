// The shell's documents follow what the sidebar does to their files: a renamed file is saved
// under its new name, a trashed one is never made again unasked, a removed root can come back.
#include "FoldersFixture.h"
#include "../../shell/document/OpenDocument.h"
#include "../../shell/document/RecordingDialogs.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentController.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

using namespace penwick;
using namespace penwick::test;

namespace {

class OpenDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset before and after each test so that a root folder stored by one test does not show
        // up in another.
        FoldersSection::resetSettings();
        folder = temporaryFolder() + "/notes";
        makeFile(folder + "/a.md", "one");
        makeFile(folder + "/sub/b.md", "two");
        list.resize(320, 600);
        list.show();
        section = std::make_unique<FoldersNavigator>(&list, nullptr, &documents);
        // Every trash confirmation answers yes, so the delete key goes ahead without asking.
        section->setTrashConfirmation([](const QString&, const QString&) { return true; });
        controller.addOutlineItem(section.get());
        top = section->openFolderInternally(folder, false);
        list.expandItem(top);
    }
    void TearDown() override
    {
        section.reset();
        FoldersSection::resetSettings();
    }

    TVXDocument* open(const QString& path)
    {
        // The result is read right after the call, so this returns a document only if the
        // completion ran before the call returned; otherwise it returns null.
        TVXDocument* opened = nullptr;
        documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false,
            TVXDocumentController::Completion([&](TVXDocument* document, bool, const std::optional<platform::DocumentError>&) { opened = document; }));
        return opened;
    }

    static QByteArray contentsOf(const QString& path)
    {
        QFile file(path);
        // A missing or unreadable file reads as empty, so a comparison with expected text also
        // fails when the file is absent.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Records the alerts and save panels that are shown, and answers panels from savePanelAnswers
    // in turn.
    RecordingDialogs dialogs;
    TVXDocumentController documents;
    TreeListView list;
    SourceListController controller { &list };
    // Held by pointer so that TearDown can destroy the section before the settings are reset.
    std::unique_ptr<FoldersNavigator> section;
    QString folder;
    FolderItemPtr top;
    QObject sender; // a person's save command
};

TEST_F(OpenDocuments, ARenamedFileIsSavedUnderItsNewNameAndTheOldNameStaysGone)
{
    TVXDocument* a = open(folder + "/a.md");
    TVXDocument* b = open(folder + "/sub/b.md");
    ASSERT_TRUE(a && b);
    // Renaming a row renames the file on disk, and renaming the folder moves the open document
    // inside it along with it.
    section->setObjectValue(QStringLiteral("renamed.md"), top->findChildAtPath(folder + "/a.md"));
    section->setObjectValue(QStringLiteral("moved"), top->findChildAtPath(folder + "/sub"));
    EXPECT_EQ(a->filePath(), folder + "/renamed.md");
    EXPECT_EQ(b->filePath(), folder + "/moved/b.md");

    a->setContents(QStringLiteral("one, edited"));
    ASSERT_TRUE(test::saveToTheEnd(*a, &sender));
    b->setContents(QStringLiteral("two, edited"));
    // Without a sender the save is not a person's command, yet it still writes to the new path.
    ASSERT_TRUE(test::saveToTheEnd(*b, nullptr));
    EXPECT_FALSE(QFile::exists(folder + "/a.md"));
    EXPECT_FALSE(QFile::exists(folder + "/sub/b.md"));
    EXPECT_EQ(contentsOf(folder + "/renamed.md"), "one, edited");
    EXPECT_EQ(contentsOf(folder + "/moved/b.md"), "two, edited");
    // Neither save asked where to save, since the new paths were already known.
    EXPECT_TRUE(dialogs.savePanels.isEmpty());
}

TEST_F(OpenDocuments, ATrashedFileIsNeverMadeAgainUnaskedAndItsNextSaveAsksWhere)
{
    TVXDocument* a = open(folder + "/a.md");
    ASSERT_TRUE(a);
    // With the confirmation answering yes, the delete key moves the file to the trash at once.
    section->handleDeleteKeyForItem(top->findChildAtPath(folder + "/a.md"));
    ASSERT_FALSE(QFile::exists(folder + "/a.md"));
    EXPECT_TRUE(a->isFileDeleted());

    a->setContents(QStringLiteral("kept in the tab"));
    // A save that no person asked for fails instead of making the trashed file again.
    EXPECT_FALSE(test::saveToTheEnd(*a, nullptr)); // the ten-second timer
    EXPECT_FALSE(QFile::exists(folder + "/a.md"));
    EXPECT_TRUE(dialogs.savePanels.isEmpty());

    // An empty answer stands for cancelling the panel, which saves nothing.
    dialogs.savePanelAnswers.push_back(std::nullopt); // the person cancels the panel
    EXPECT_FALSE(test::saveToTheEnd(*a, &sender));
    EXPECT_FALSE(QFile::exists(folder + "/a.md"));
    ASSERT_EQ(dialogs.savePanels.size(), 1);
    // The panel offers the file's old name.
    EXPECT_EQ(dialogs.savePanels.front().nameFieldStringValue, "a.md");

    // A chosen path is written and clears the deleted state; the old name stays absent.
    dialogs.savePanelAnswers.push_back(folder + "/rescued.md");
    EXPECT_TRUE(test::saveToTheEnd(*a, &sender));
    EXPECT_EQ(contentsOf(folder + "/rescued.md"), "kept in the tab");
    EXPECT_FALSE(a->isFileDeleted());
    EXPECT_FALSE(QFile::exists(folder + "/a.md"));
}

// A trash that fails (here the trash's "files" is a plain file) says why; file, row and tab stay.
TEST_F(OpenDocuments, ATrashThatFailsSaysWhyAndLeavesTheFileAndItsRow)
{
    TVXDocument* a = open(folder + "/a.md");
    ASSERT_TRUE(a);
    // The real trash under the generic data location is set aside and put back afterwards, so its
    // contents are never touched.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    const QString aside = trash + ".aside";
    const bool hadTrash = QFileInfo::exists(trash);
    if (hadTrash) {
        ASSERT_TRUE(QDir().rename(trash, aside));
    }
    ASSERT_TRUE(QDir().mkpath(trash));
    makeFile(trash + "/files", "not a folder");

    section->handleDeleteKeyForItem(top->findChildAtPath(folder + "/a.md"));
    // The trash is restored before anything is checked, so a failing expectation cannot leave it
    // replaced.
    QDir(trash).removeRecursively();
    if (hadTrash) {
        ASSERT_TRUE(QDir().rename(aside, trash));
    }

    EXPECT_TRUE(QFile::exists(folder + "/a.md"));
    EXPECT_TRUE(top->findChildAtPath(folder + "/a.md")) << "the row stays";
    EXPECT_FALSE(a->isFileDeleted());
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].messageText, QStringLiteral("'a.md' could not be moved to the Trash"));
    EXPECT_FALSE(dialogs.alerts[0].informativeText.isEmpty()) << "the reason";
}

TEST_F(OpenDocuments, AFolderRemovedFromTheSidebarCanBeAddedAgain)
{
    TVXDocument* folderDocument = open(folder);
    ASSERT_TRUE(folderDocument);
    ASSERT_TRUE(folderDocument->isDirectory());
    // Removing a root from the sidebar also closes the document opened for that folder.
    section->removeRootFolderFromSidebar(top);
    EXPECT_FALSE(documents.documents().contains(folderDocument));

    bool alreadyOpen = true;
    documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(folder), false,
        TVXDocumentController::Completion([&](TVXDocument*, bool wasOpen, const std::optional<platform::DocumentError>&) { alreadyOpen = wasOpen; }));
    // The controller no longer holds the folder, so it is opened anew rather than found already
    // open.
    EXPECT_FALSE(alreadyOpen);
}

TEST_F(OpenDocuments, AFileThatCannotBeOpenedSaysWhyAtOneClickAsAtADoubleClick)
{
    // A reader of this pipe would wait for a writer; a reader of /dev/zero would never end.
    const QString odd = temporaryFolder() + "/odd";
    makeFile(odd + "/c.md", "three");
    makeFile(odd + "/latin1.md", "caf\xe9\n");
    // mkfifo returns 0 on success; 0600 allows reading and writing by the owner only.
    ASSERT_EQ(::mkfifo(QFile::encodeName(odd + "/pipe.md").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), odd + "/zero.md"));
    // loop1 and loop2 point at each other, so following either never reaches a file.
    ASSERT_TRUE(QFile::link(odd + "/loop2.md", odd + "/loop1.md"));
    ASSERT_TRUE(QFile::link(odd + "/loop1.md", odd + "/loop2.md"));
    const FolderItemPtr oddRoot = section->openFolderInternally(odd, false);
    list.expandItem(oddRoot);
    const struct {
        const char* name;
        QString reason;
    } cases[] = {
        { "pipe.md", QStringLiteral("“pipe.md” is a named pipe, not a regular file: only regular files can be opened as documents.") },
        { "zero.md", QStringLiteral("“zero.md” is a device, not a regular file: only regular files can be opened as documents.") },
        { "latin1.md", QStringLiteral("The file is not valid UTF-8 text: it may be in another encoding, such as Latin-1 or UTF-16. "
                                      "Penwick reads and writes text in UTF-8 only.") },
        { "loop1.md", QStringLiteral("“loop1.md” is a loop of symbolic links: they lead round to each other and never to a file.") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FolderItemPtr row = oddRoot->findChildAtPath(odd + "/" + c.name);
        ASSERT_TRUE(row) << "the sidebar lists it";
        // Scrolls the row into view first, as a click outside the viewport's visible rows would
        // miss it.
        list.scrollTo(list.listModel()->indexForItem(row.get()));
        const QPoint center = list.visualRect(list.listModel()->indexForItem(row.get())).center();
        // Each click starts from an empty selection, so it selects the row anew.
        list.clearSelection();
        dialogs.alerts.clear();

        // One click: a quick open, which fails and says why.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, center);
        // A failed open leaves no document behind.
        EXPECT_TRUE(documents.documents().isEmpty());
        ASSERT_EQ(dialogs.alerts.size(), 1);
        EXPECT_EQ(dialogs.alerts[0].messageText, QStringLiteral("Error opening ") + c.name);
        EXPECT_EQ(dialogs.alerts[0].informativeText, c.reason);
        // The failure also ends the quick open, so later clicks are not treated as still in
        // progress.
        EXPECT_FALSE(section->isQuickOpenInProgress());

        // A double click opens for good, and the failure is shown the same way.
        dialogs.alerts.clear();
        section->handleDoubleClickForItem(row);
        EXPECT_TRUE(documents.documents().isEmpty());
        ASSERT_EQ(dialogs.alerts.size(), 1);
        EXPECT_EQ(dialogs.alerts[0].messageText, QStringLiteral("Error opening ") + c.name);
        EXPECT_EQ(dialogs.alerts[0].informativeText, c.reason);
    }
    // The list still answers: a regular file beside them opens.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
        list.visualRect(list.listModel()->indexForItem(oddRoot->findChildAtPath(odd + "/c.md").get())).center());
    // Only c.md opened, so none of the failed files left a document behind.
    ASSERT_EQ(documents.documents().size(), 1);
    EXPECT_EQ(documents.documents().front()->filePath(), odd + "/c.md");
}

} // namespace
