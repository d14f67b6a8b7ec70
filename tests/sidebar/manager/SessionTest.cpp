// Saving and reopening the window's documents and root folders.
#include "../folders_section/FoldersFixture.h"
#include "../support/RecordingNoteDocuments.h"
#include "Extensions/Realm.h"
#include "Models/ShadowDocument.h"
#include "sidebar/NoteSections.h"
#include "sidebar/SidebarManager.h"
#include "platform/StandardLocations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace penwick;
using namespace penwick::test;

namespace {

// Adds an open database in the test's temporary folder on top of the folders fixture. It is closed
// before the base fixture's teardown, the reverse of the set-up order.
class Session : public FoldersSection {
protected:
    void SetUp() override
    {
        FoldersSection::SetUp();
        ASSERT_TRUE(RealmSetup::setupInFolder(temporaryFolder()));
    }
    void TearDown() override
    {
        RealmSetup::close();
        FoldersSection::TearDown();
    }

    // Writes the stored document list directly, as an earlier session would have left it.
    void store(const QStringList& urls) { platform::UserDefaults::standard().setValue(Prefs::SESSION_RESTORE_DOCS, urls); }
    static QString fileURL(const QString& path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

    RecordingNoteDocuments notes;
};

TEST_F(Session, ThreeTabsSaveThreeStringsInTabOrder)
{
    SidebarManager manager(&list, &host);
    RecordingDocument file(QUrl::fromLocalFile(root + "/my notes.md"));
    RecordingDocument shadow(QUrl {});
    shadow.pseudo = QUrl(QStringLiteral("pwshadow://abc123?title=Shadow"));
    RecordingDocument untitled(QUrl::fromLocalFile(base + "/.temp/Untitled.pwtemp"));
    RecordingDocument nothing(QUrl {});
    // The manager only needs the folders section here.
    controller.close();
    manager.awakeFromNib();
    // Four documents go in and three strings come out, in tab order. The document with neither a
    // URL nor a pseudo URL is dropped, and the shadow note is stored by its pseudo URL.
    manager.saveSession({ &file, &shadow, &nothing, &untitled });
    const QStringList saved = platform::UserDefaults::standard().stringArrayForKey(Prefs::SESSION_RESTORE_DOCS);
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[0], fileURL(root + "/my notes.md"));
    // Parsing the saved string strictly gives back the original path, so the stored form is a
    // valid encoded URL.
    EXPECT_EQ(QUrl(saved[0], QUrl::StrictMode).toLocalFile(), root + "/my notes.md");
    EXPECT_EQ(saved[1], "pwshadow://abc123?title=Shadow");
    EXPECT_TRUE(saved[2].endsWith(".pwtemp"));

    // Saving no documents stores an empty list rather than keeping the old one.
    manager.saveSession({});
    EXPECT_EQ(platform::UserDefaults::standard().stringArrayForKey(Prefs::SESSION_RESTORE_DOCS), QStringList());
}

TEST_F(Session, FilesReopenInOrderEachAfterThePreviousCompletion)
{
    addRoot();
    makeFile(root + "/third.md");
    ShadowDocument note;
    note.setId(QStringLiteral("note-1"));
    note.setTitle(QStringLiteral("Kept"));
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(note); }));
    makeFile(base + "/.temp/Untitled.pwtemp", "draft");
    // The stored list mixes entries that can reopen with ones that cannot: a shadow id with no
    // record, a deleted file, and a malformed URL. Only notes.md, note-1, third.md and the
    // temporary draft come back.
    store({ fileURL(root + "/notes.md"), "pwshadow://gone?title=Gone", fileURL(root + "/deleted.md"), "pwshadow://note-1?title=Kept",
        fileURL(root + "/third.md"), fileURL(base + "/.temp/Untitled.pwtemp"), "http://[bad" });

    // With completion held back, only the first open is requested. Each later entry waits for the
    // previous one's completion.
    host.completeAtOnce = false;
    EXPECT_TRUE(section->restoreSession());
    EXPECT_EQ(host.opened, QList<QUrl> { QUrl::fromLocalFile(root + "/notes.md") });
    EXPECT_TRUE(notes.became.isEmpty());

    // Completing notes.md reveals its row (which the window brings forward) and goes on.
    ASSERT_TRUE(host.completeNext());
    EXPECT_EQ(host.documents.front()->fileSystemItem(), row(root + "/notes.md"));
    EXPECT_EQ(notes.became, QStringList { "shadow|note-1|Kept" });
    EXPECT_EQ(host.opened.last(), QUrl::fromLocalFile(root + "/third.md"));
    while (host.completeNext()) {
    }
    // The same URL can be requested more than once, so only the distinct order is compared.
    QList<QUrl> distinct;
    for (const QUrl& url : host.opened) {
        if (!distinct.contains(url))
            distinct << url;
    }
    EXPECT_EQ(distinct, (QList<QUrl> { QUrl::fromLocalFile(root + "/notes.md"), QUrl::fromLocalFile(root + "/third.md") }));
    // The temporary draft is reopened rather than opened, and its document records the draft as
    // the place its auto-save was restored from.
    EXPECT_EQ(host.reopened, QList<QUrl> { QUrl::fromLocalFile(base + "/.temp/Untitled.pwtemp") });
    bool restoredDraft = false;
    for (const auto& document : host.documents)
        restoredDraft |= document->autoSaveRestoredFrom == base + "/.temp/Untitled.pwtemp";
    EXPECT_TRUE(restoredDraft);

    // The stored session stays; a second restore in this window opens nothing.
    const int requests = host.opened.size() + host.reopened.size();
    EXPECT_TRUE(section->restoreSession());
    EXPECT_EQ(host.opened.size() + host.reopened.size(), requests);
    EXPECT_FALSE(platform::UserDefaults::standard().stringArrayForKey(Prefs::SESSION_RESTORE_DOCS).isEmpty());
}

TEST_F(Session, StoredFoldersComeBackOnceAndAMalformedValueGivesFalse)
{
    // Duplicates are dropped and order is kept, so three entries become two. A missing folder is
    // still kept as a root with no children.
    platform::UserDefaults::standard().setValue(Prefs::SESSION_RESTORE_FOLDERS, QStringList { root, base + "/missing", root });
    EXPECT_TRUE(section->restoreFolders());
    EXPECT_EQ(section->rootFolderPaths(), (QStringList { root, base + "/missing" }));
    EXPECT_EQ(section->rootFolders().at(1)->numberOfChildren(), 0u);

    // A list holding a non-string, or a value that is not a list at all, gives false and leaves
    // the two existing roots as they were.
    platform::UserDefaults::standard().setValue(Prefs::SESSION_RESTORE_FOLDERS, QVariantList { root, 3 });
    EXPECT_FALSE(section->restoreFolders());
    platform::UserDefaults::standard().setValue(Prefs::SESSION_RESTORE_FOLDERS, QStringLiteral("not a list"));
    EXPECT_FALSE(section->restoreFolders());
    EXPECT_EQ(section->rootFolders().size(), 2u);
}

// With the settings unwritable (a full disk) as the session is stored at the end, the documents
// are kept aside, and the next start reopens them, not the older list the settings still hold;
// the next session the settings take again removes the copy kept aside.
TEST_F(Session, ASessionTheSettingsCannotTakeIsKeptAsideAndComesBackFirst)
{
    makeFile(root + "/named.md");
    const QString draft = base + "/spare/ABC_named.md.pwtemp";
    makeFile(draft, "typed after the disk filled");
    store({ fileURL(root + "/named.md") });

    const QString settingsFolder = QFileInfo(platform::UserDefaults::standard().settingsFilePath()).absolutePath();
    // Putting a plain file where the settings folder was makes the settings write fail, and
    // lastError records that.
    ASSERT_TRUE(QDir().rename(settingsFolder, settingsFolder + ".away"));
    makeFile(settingsFolder, "a plain file where the settings folder was");
    section->saveSessionDocuments({ fileURL(draft) });
    ASSERT_FALSE(platform::UserDefaults::standard().lastError().isEmpty()) << "the settings were not written";

    // The next start reads the settings as the file holds them.
    ASSERT_TRUE(QFile::remove(settingsFolder));
    ASSERT_TRUE(QDir().rename(settingsFolder + ".away", settingsFolder));
    store({ fileURL(root + "/named.md") });
    host.completeAtOnce = true;
    EXPECT_TRUE(section->restoreSession());
    // The set-aside copy wins over the settings: only the draft is reopened, and named.md from the
    // older list is not opened.
    EXPECT_EQ(host.reopened, QList<QUrl> { QUrl::fromLocalFile(draft) });
    EXPECT_TRUE(host.opened.isEmpty());

    // The copy is set aside in either the cache or the runtime folder, so the check accepts either
    // one. After a save the settings take, neither may remain.
    const QStringList spareCopies = { platform::cacheDirectory(QStringLiteral("Penwick")) + "/lastSessionDocuments.json",
        platform::runtimeDirectory() + "/Penwick/lastSessionDocuments.json" };
    EXPECT_TRUE(QFileInfo::exists(spareCopies.at(0)) || QFileInfo::exists(spareCopies.at(1)));
    section->saveSessionDocuments({ fileURL(root + "/named.md") });
    for (const QString& copy : spareCopies)
        EXPECT_FALSE(QFileInfo::exists(copy)) << copy.toStdString();
}

} // namespace
