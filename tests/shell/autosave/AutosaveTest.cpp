// Temporary copies of untitled documents: when they are written, named, deleted and restored,
// what quitting does with them, and that a writer killed mid-write never leaves a torn copy.
#include "FileSizeLimit.h"
#include "PlainEditorViewController.h"
#include "RecordingDialogs.h"

#include "OpenDocument.h"
#include "platform/FileNames.h"
#include "platform/NotificationCenter.h"
#include "platform/StandardLocations.h"
#include "platform/Workspace.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentController.h"
#include "shell/TVXDraftsMenu.h"
#include "OwnMounts.h"
#include "TestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <random>

using namespace penwick;

namespace {

// An unreadable or absent file reads as an empty array, so tests that must tell "absent" from
// "empty" check existence separately.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, so a draft can be placed before the drafts folder exists.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT here returns only from this helper; the calling test goes on, with the
    // failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Lists only *.pwtemp files directly inside folder, as full paths; subfolders and names such as
// notes.md are left out.
QStringList copiesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList({ QStringLiteral("*.pwtemp") }, QDir::Files);
    for (QString& name : names)
        name = folder + QLatin1Char('/') + name;
    return names;
}

// Each test starts with no drafts folder and collects, in order, each document whose session save
// was asked for.
class Autosave : public ::testing::Test {
protected:
    Autosave()
    {
        // With the folder gone, a test can check that the first copy creates it and that an
        // untouched document creates nothing.
        QDir(TVXDraftsMenu::draftsFolder()).removeRecursively();
        // The handler stands in for saving the session, so sessionSaves tells how often and for
        // which document it happened.
        TVXDocument::setSaveSessionHandler([this](TVXDocument* document) { sessionSaves.append(document); });
    }
    // Cleared so that no later test calls into this fixture's list after it is destroyed.
    ~Autosave() override { TVXDocument::setSaveSessionHandler({}); }

    // Marking one change done makes the document count as edited; an untouched document gets no
    // copy at all, as the first test shows.
    TVXDocument* typedUntitled(const QString& text)
    {
        TVXDocument* document = controller.openUntitledDocumentAndDisplay(false);
        test::plainEditor(*document)->type(text);
        document->updateChangeCount(platform::DocumentChange::Done);
        return document;
    }
    // Stays false if closeAllDocuments does not report back before returning, so a deferred answer
    // reads as "not all closed".
    bool quit()
    {
        bool all = false;
        controller.closeAllDocuments([&](bool closed) { all = closed; });
        return all;
    }

    // Declared before controller, so it is destroyed after the controller and the documents it
    // holds.
    test::PlainEditorFactoryScope factory;
    test::RecordingDialogs dialogs;
    TVXDocumentController controller;
    QList<TVXDocument*> sessionSaves;
};

} // namespace

TEST_F(Autosave, ADocumentNeverTypedInGetsNoCopyAndClosesAtQuitWithoutAQuestion)
{
    TVXDocument* document = controller.openUntitledDocumentAndDisplay(false);
    test::fireSaveTimerToTheEnd(controller);
    test::saveToTheEnd(*document, nullptr); // even asked directly
    EXPECT_TRUE(document->tempFileURL().isEmpty());
    // No folder at all means nothing was created on the way, not even an empty drafts folder.
    EXPECT_FALSE(QFileInfo::exists(TVXDraftsMenu::draftsFolder()));
    EXPECT_TRUE(quit());
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_TRUE(sessionSaves.isEmpty());
}

TEST_F(Autosave, TheFirstCopyMakesTheFolderIsNamedAfterTheDocumentAndSavesTheSessionOnce)
{
    TVXDocument* document = typedUntitled(QStringLiteral("first words"));
    // Captures standard output only around the timer, so the check below sees just what the timed
    // copy printed.
    test::StdoutCapture capture;
    test::fireSaveTimerToTheEnd(controller);
    const QString output = capture.text();

    const QString copy = document->tempFileURL().toLocalFile();
    EXPECT_EQ(QFileInfo(copy).absolutePath(), TVXDraftsMenu::draftsFolder());
    EXPECT_TRUE(TVXDraftsMenu::draftsFolder().endsWith(QStringLiteral("/Penwick/.temp")));
    // An uppercase UUID, an underscore, the display name and ".pwtemp"; the name is escaped
    // because a display name may hold characters a pattern treats specially.
    const QRegularExpression name(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}_")
        + QRegularExpression::escape(document->displayName()) + QStringLiteral("\\.pwtemp$"));
    EXPECT_TRUE(name.match(QFileInfo(copy).fileName()).hasMatch()) << qPrintable(copy);
    EXPECT_EQ(read(copy), QByteArray("first words"));
    EXPECT_EQ(output, QString()) << "a timed copy is no news on the terminal";
    // While the document has no file of its own, its canonical URL is the copy.
    EXPECT_EQ(document->canonicalURL(), document->tempFileURL());
    EXPECT_EQ(sessionSaves, QList<TVXDocument*> { document });

    test::plainEditor(*document)->type(QStringLiteral(" and more"));
    test::fireSaveTimerToTheEnd(controller);
    // The second timed copy rewrites the same file rather than starting a new one, so the session
    // needs no second save.
    EXPECT_EQ(document->tempFileURL().toLocalFile(), copy);
    EXPECT_EQ(read(copy), QByteArray("first words and more"));
    EXPECT_EQ(copiesIn(TVXDraftsMenu::draftsFolder()), QStringList { copy });
    EXPECT_EQ(sessionSaves.size(), 1);
    // Two copies of documents with the same name never share a file.
    EXPECT_NE(TVXDocument::createTempFileURL(QStringLiteral("Same")), TVXDocument::createTempFileURL(QStringLiteral("Same")));
}

// A document named after a note keeps the note's title, which may hold "/" (every new scratch
// note's date does) or start with ".": its draft is one file in the drafts folder, named by the
// same rule as any file made from a title, and the drafts menu lists it under that name.
TEST_F(Autosave, ADraftOfADocumentWhoseNameHoldsASlashIsOneFileInTheDraftsFolder)
{
    // Each case pairs a title with the piece expected in the draft's name: slashes become hyphens,
    // so "../../escape" becomes "-..-escape" and cannot leave the folder, and ".plan" loses its
    // leading dot.
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        { QStringLiteral("Untitled - 12/14/26 11:58"), QStringLiteral("Untitled - 12-14-26 11:58") },
        { QStringLiteral("../../escape"), QStringLiteral("-..-escape") },
        { QStringLiteral(".plan"), QStringLiteral("plan") },
        { QStringLiteral("snake_case_notes"), QStringLiteral("snake_case_notes") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TVXDocument* document = typedUntitled(QStringLiteral("typed into a note's tab"));
        document->setDisplayName(c.name);
        test::fireSaveTimerToTheEnd(controller);
        const QString copy = document->tempFileURL().toLocalFile();
        EXPECT_EQ(QFileInfo(copy).absolutePath(), TVXDraftsMenu::draftsFolder());
        EXPECT_TRUE(QFileInfo(copy).fileName().endsWith(QLatin1Char('_') + c.shown + QStringLiteral(".pwtemp"))) << qPrintable(copy);
        EXPECT_EQ(read(copy), QByteArray("typed into a note's tab"));
        EXPECT_EQ(TVXDraftsMenu::draftTitle(copy), c.shown);
    }
    // A slash in a title made no subfolder on the way.
    EXPECT_EQ(QDir(TVXDraftsMenu::draftsFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList()) << "no folders made";
}

TEST_F(Autosave, SavingToARealFileDeletesTheCopyAndTheFileBecomesTheDocumentsURL)
{
    TVXDocument* document = typedUntitled(QStringLiteral("keep me"));
    test::fireSaveTimerToTheEnd(controller);
    const QString copy = document->tempFileURL().toLocalFile();
    ASSERT_TRUE(QFile::exists(copy));
    const QString file = test::temporaryFolder() + QStringLiteral("/kept.md");
    // The next save panel the recording dialogs show answers with this path.
    dialogs.savePanelAnswers.push_back(file);
    sessionSaves.clear();

    EXPECT_TRUE(test::saveToTheEnd(*document, &controller)); // the menu's Save: a panel
    EXPECT_EQ(dialogs.savePanels.size(), 1);
    EXPECT_EQ(read(file), QByteArray("keep me"));
    // Once the real file holds the text, the copy is deleted and the document no longer has one.
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(document->tempFileURL().isEmpty());
    EXPECT_EQ(document->canonicalURL(), QUrl::fromLocalFile(file));
    EXPECT_EQ(sessionSaves, QList<TVXDocument*> { document });
}

TEST_F(Autosave, ARestoredCopyIsNamedAfterWhatFollowsItsUniquePieceAndGoesOnInThatCopyListedAtOnce)
{
    // "0A1B-UUID" is the unique piece; everything after the first underscore, "my_draft", is the
    // title the restore must use.
    const QString draft = TVXDraftsMenu::draftsFolder() + QStringLiteral("/0A1B-UUID_my_draft.pwtemp");
    write(draft, "draft text");
    TVXDocument* restored = nullptr;
    controller.reopenDocumentForContentsOfURL(QUrl::fromLocalFile(draft), false,
        [&](TVXDocument* document, bool, const std::optional<platform::DocumentError>&) { restored = document; });
    ASSERT_TRUE(restored);
    sessionSaves.clear();
    // Restoring from the draft's own path is what lets the document keep writing to that same
    // file.
    restored->postAutoSaveRestore(draft);
    EXPECT_EQ(restored->displayName(), QStringLiteral("my_draft"));
    EXPECT_EQ(test::plainEditor(*restored)->shownTitle, QStringLiteral("my_draft"));
    EXPECT_TRUE(restored->isDocumentEdited());
    EXPECT_TRUE(restored->fileURL().isEmpty());
    // No second copy: restarting after every crash must not leave one more behind each time.
    const QString next = restored->tempFileURL().toLocalFile();
    // The restore reuses the draft as its copy: a second file here would pile up one more copy
    // after each crash.
    EXPECT_EQ(next, draft);
    EXPECT_EQ(QDir(TVXDraftsMenu::draftsFolder()).entryList({ QStringLiteral("*.pwtemp") }, QDir::Files).size(), 1);
    // A crash right now must find the tab again: the copy is on disk and the session lists it.
    EXPECT_EQ(read(next), QByteArray("draft text"));
    // The restore itself saved the session once, so a crash right after finds this tab.
    EXPECT_EQ(sessionSaves, QList<TVXDocument*> { restored });
    EXPECT_EQ(restored->canonicalURL(), QUrl::fromLocalFile(next));

    test::plainEditor(*restored)->type(QStringLiteral("more "));
    test::fireSaveTimerToTheEnd(controller);
    EXPECT_TRUE(read(next).contains("more ")) << read(next).constData();
    EXPECT_EQ(sessionSaves.size(), 1); // the same copy: the session already lists it
    EXPECT_EQ(QDir(TVXDraftsMenu::draftsFolder()).entryList({ QStringLiteral("*.pwtemp") }, QDir::Files).size(), 1);
}

TEST_F(Autosave, AFileOfANameUpToTheLimitIsSavedAndItsTypingKeptInADraftThatIsListed)
{
    // Each length gets its own file in this folder, cleaned at the end of each turn so the listing
    // check sees only that file.
    const QString folder = test::temporaryFolder();
    // Names of these many bytes, around the room a draft's name (44 more) and a save's
    // temporary file take; each ends in a two-byte character that a cut must not split.
    for (const int bytes : { 100, 211, 212, 230, 248, 249, 254, 255 }) {
        SCOPED_TRACE(bytes);
        // bytes - 5 letters a, then "é.md", which is five bytes in UTF-8 (two for é, three for
        // ".md"): 100 gives 95 letters and 100 bytes in all.
        const QString name = QString(bytes - 5, QLatin1Char('a')) + QStringLiteral("é.md");
        // Checks the encoded length, so the loop really tests names of exactly these byte counts.
        ASSERT_EQ(QFile::encodeName(name).size(), bytes);
        const QString path = folder + QLatin1Char('/') + name;
        write(path, "old\n");
        TVXDocument* document = test::openDocument(controller, path, false);
        ASSERT_TRUE(document);

        // Saved in place, with nothing left beside it.
        test::plainEditor(*document)->type(QStringLiteral("mine "));
        document->updateChangeCount(platform::DocumentChange::Done);
        EXPECT_TRUE(test::saveToTheEnd(*document, nullptr));
        EXPECT_EQ(read(path), QByteArray("mine old\n"));
        EXPECT_FALSE(document->isDocumentEdited());
        // Hidden is included so that a dot-named temporary file left beside the saved one would
        // show in the listing.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { name });

        // Changed by another program, then a termination signal: the typing goes to a draft.
        test::plainEditor(*document)->type(QStringLiteral("more "));
        document->updateChangeCount(platform::DocumentChange::Done);
        const QString other = folder + QStringLiteral("/other");
        write(other, "theirs\n");
        // Five seconds ahead, so the replaced file's time differs from the one the document last
        // saw even within one clock tick.
        const struct timespec later[2] = { { std::time(nullptr) + 5, 0 }, { std::time(nullptr) + 5, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(other).constData(), later, 0), 0);
        // The rename swaps in the other program's file whole, so path now holds "theirs\n" with
        // the later time.
        ASSERT_EQ(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        // The changed file must not be written over; the document's whole text goes to a draft
        // instead, as the next checks show.
        EXPECT_TRUE(document->saveForTermination());
        const QString draft = document->tempFileURL().toLocalFile();
        ASSERT_FALSE(draft.isEmpty());
        // "mine " was saved, "more " was typed after, so the draft holds the whole text, not just
        // the unsaved part.
        EXPECT_EQ(read(draft), QByteArray("mine more old\n"));
        EXPECT_EQ(read(path), QByteArray("theirs\n"));
        // Keeps the draft's own name within 255 bytes, the common limit for one name, however long
        // the title.
        EXPECT_LE(QFile::encodeName(QFileInfo(draft).fileName()).size(), 255);
        EXPECT_TRUE(copiesIn(TVXDraftsMenu::draftsFolder()).contains(draft)) << "Open Draft lists it";
        const std::optional<QString> title = TVXDraftsMenu::draftTitle(draft);
        ASSERT_TRUE(title);
        // A draft's name takes 44 bytes beyond the title, so a 211-byte title gives exactly 255
        // and fits whole; at 212 and above the title is cut and ends with an ellipsis.
        if (bytes <= 211)
            EXPECT_EQ(*title, name);
        else
            EXPECT_TRUE(title->startsWith(QStringLiteral("aaaa")) && title->endsWith(QStringLiteral("…"))) << title->toStdString();
        // A cut that split a character would leave text that is no longer valid.
        EXPECT_TRUE(title->isValidUtf16());
        // Removing the document and both files leaves the folder empty for the next length.
        controller.removeDocument(document);
        QFile::remove(draft);
        QFile::remove(path);
    }
}

TEST_F(Autosave, AtQuitADocumentWithACopyWritesItAndClosesWithoutAQuestion)
{
    TVXDocument* document = typedUntitled(QStringLiteral("one"));
    test::fireSaveTimerToTheEnd(controller);
    test::plainEditor(*document)->type(QStringLiteral(" two"));
    const QString copy = document->tempFileURL().toLocalFile();

    EXPECT_TRUE(quit());
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_EQ(read(copy), QByteArray("one two")); // stays for the next session
}

TEST_F(Autosave, AtQuitAnUntitledDocumentIsNeverAskedAboutAndItsTextIsInItsCopyBeforeOrAfterTheFirstTimedCopy)
{
    // Run both ways: before any timed copy, quit has to write the first copy itself; after one, it
    // rewrites that copy.
    for (const bool timedCopyMade : { false, true }) {
        SCOPED_TRACE(timedCopyMade ? "after the first timed copy" : "within the first ten seconds");
        dialogs.alerts.clear();
        sessionSaves.clear();
        TVXDocument* document = typedUntitled(QStringLiteral("typed at once"));
        if (timedCopyMade) {
            test::fireSaveTimerToTheEnd(controller);
            // Makes sure the timed copy really exists before the quit in this turn.
            ASSERT_FALSE(document->tempFileURL().isEmpty());
        }
        test::plainEditor(*document)->type(QStringLiteral(", then quit"));

        EXPECT_TRUE(quit());
        EXPECT_TRUE(dialogs.alerts.isEmpty());
        // Quit closes the untitled document without asking, because its text is kept in the copy.
        EXPECT_TRUE(document->isClosed());
        const QString copy = document->tempFileURL().toLocalFile();
        ASSERT_FALSE(copy.isEmpty());
        EXPECT_EQ(read(copy), QByteArray("typed at once, then quit")); // stays for the next session
        // The session lists the copy: its first write saved the session, whenever it came.
        EXPECT_EQ(sessionSaves, QList<TVXDocument*> { document });
    }
}

TEST_F(Autosave, ACopyThatCannotBeWrittenAtQuitKeepsTheDocumentEditedAndAsks)
{
    TVXDocument* document = typedUntitled(QStringLiteral("saved once"));
    test::fireSaveTimerToTheEnd(controller);
    const QString copy = document->tempFileURL().toLocalFile();
    // 64 KiB of typing, far more than the 4096-byte limit set below allows a file to hold.
    test::plainEditor(*document)->type(QString(64 * 1024, QLatin1Char('q')));

    dialogs.alertAnswers.push_back(1); // Cancel
    bool all = true;
    {
        // While limit lives, writing the whole text fails; the braces end it right after the quit,
        // so the second quit below has room.
        const test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.isActive());
        all = quit();
    }

    EXPECT_FALSE(all);
    ASSERT_EQ(dialogs.alerts.size(), 1);
    // The question names the document whose copy failed.
    EXPECT_TRUE(dialogs.alerts.first().messageText.contains(document->displayName()));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_FALSE(document->isClosed());
    // The failed write left the previous copy whole.
    EXPECT_EQ(read(copy), QByteArray("saved once"));
    // The failed write left no partial copy beside the old one.
    EXPECT_EQ(copiesIn(TVXDraftsMenu::draftsFolder()), QStringList { copy });

    // Once the disk takes it again, the next quit writes the copy and closes.
    EXPECT_TRUE(quit());
    // "saved once" is 10 bytes and 64 * 1024 q's follow, so the copy is 65546 bytes long.
    EXPECT_EQ(read(copy).size(), 10 + 64 * 1024);
}

// Penwick is ended from outside while the drafts folder can take nothing (a plain file stands
// in its place, as a full disk would refuse the write): the typing goes to a copy of the same
// name in the cache folder, which the session lists, and the next start opens the later text
// whichever of the two names it is given, even where both copies bear the same time.
TEST_F(Autosave, AtTerminationADraftItsFolderCannotTakeIsKeptInASparePlaceAndComesBack)
{
    TVXDocument* document = typedUntitled(QStringLiteral("before the disk filled"));
    test::fireSaveTimerToTheEnd(controller);
    const QString copy = document->tempFileURL().toLocalFile();
    ASSERT_EQ(read(copy), QByteArray("before the disk filled"));
    const QString folder = TVXDraftsMenu::draftsFolder();
    // The real folder is moved aside and a plain file takes its name, so creating anything inside
    // it fails.
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".away")));
    write(folder, "a plain file");
    test::plainEditor(*document)->type(QStringLiteral(", and after"));
    sessionSaves.clear();

    EXPECT_TRUE(document->saveForTermination());
    // The cache folder's .temp is where the text goes when the drafts folder refuses it; the copy
    // keeps the same file name there.
    const QString spareFolder = platform::cacheDirectory(QStringLiteral("Penwick")) + QStringLiteral("/.temp");
    const QString spare = spareFolder + QLatin1Char('/') + QFileInfo(copy).fileName();
    EXPECT_EQ(read(spare), QByteArray("before the disk filled, and after"));
    // The document now points at the spare copy, so the session lists a file that exists.
    EXPECT_EQ(document->tempFileURL(), QUrl::fromLocalFile(spare)) << "the session lists a file that is there";
    EXPECT_EQ(sessionSaves, QList<TVXDocument*> { document });

    // The next start, with the folder back.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral(".away"), folder));
    // Written within one tick of the file system's clock, as a termination right after a timed
    // save is: the two copies bear the same time.
    const QDateTime written = QFileInfo(copy).lastModified();
    for (const QString& path : { copy, spare }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    // Opened under the spare's name first and then under the home name; each must show the later
    // text.
    for (const QString& listed : { spare, copy }) {
        SCOPED_TRACE(listed.toStdString());
        TVXDocument* restored = nullptr;
        controller.reopenDocumentForContentsOfURL(QUrl::fromLocalFile(listed), false,
            [&](TVXDocument* reopened, bool, const std::optional<platform::DocumentError>&) { restored = reopened; });
        ASSERT_TRUE(restored);
        EXPECT_EQ(test::plainEditor(*restored)->getEditorTextView()->string(), QStringLiteral("before the disk filled, and after"));
        // Removed after each turn so the next reopen is not refused as a document already open.
        controller.removeDocument(restored);
    }
    // Once the draft's own folder takes the text again, the spare copy goes.
    TVXDocument* restored = nullptr;
    controller.reopenDocumentForContentsOfURL(QUrl::fromLocalFile(copy), false,
        [&](TVXDocument* reopened, bool, const std::optional<platform::DocumentError>&) { restored = reopened; });
    ASSERT_TRUE(restored);
    // Restoring from the home name moves the later text back into the home copy and deletes the
    // spare.
    restored->postAutoSaveRestore(copy);
    EXPECT_EQ(read(copy), QByteArray("before the disk filled, and after"));
    EXPECT_FALSE(QFileInfo::exists(spare));
    // Removed so that no later test finds this folder's leftovers in the drafts menu.
    QDir(spareFolder).removeRecursively();
}

// Where no place can take the draft, nothing claims it was kept.
TEST_F(Autosave, AtTerminationADraftNoPlaceCanTakeIsNotClaimedKept)
{
    TVXDocument* document = typedUntitled(QStringLiteral("saved once"));
    test::fireSaveTimerToTheEnd(controller);
    const QString copy = document->tempFileURL().toLocalFile();
    test::plainEditor(*document)->type(QString(64 * 1024, QLatin1Char('q')));
    bool kept = true;
    {
        const test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.isActive());
        // Nothing can be written while the 4096-byte limit holds, here or in either spare folder.
        kept = document->saveForTermination();
    }
    EXPECT_FALSE(kept);
    EXPECT_EQ(read(copy), QByteArray("saved once"));
    // Both spare places are checked, the cache folder and the runtime folder, so no partial spare
    // copy was left anywhere.
    for (const QString& spare : { platform::cacheDirectory(QStringLiteral("Penwick")), platform::runtimeDirectory() + QStringLiteral("/Penwick") })
        EXPECT_FALSE(QFileInfo::exists(spare + QStringLiteral("/.temp/") + QFileInfo(copy).fileName()));
}

namespace {

using test::insideOwnMounts;
using test::runWithOwnMounts;

// Fills the file system that `folder` is on, so that no write there finds room.
void fill(const QString& folder)
{
    // The file is named filler inside folder, so tests can delete it later to give the disk room
    // again.
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/filler")).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // On failure this returns only from fill; the caller wraps the call in ASSERT_NO_FATAL_FAILURE
    // so the test stops too.
    ASSERT_GE(fd, 0);
    const QByteArray block(4096, 'f');
    // Writes 4 KiB blocks until write returns 0 or -1, that is, until the file system takes no
    // more.
    while (::write(fd, block.constData(), block.size()) > 0) {
    }
    ::close(fd);
}

} // namespace

// A file on a full disk, typed into, as Penwick is ended: the text goes to a draft, which the
// session lists with the file. The next start shows the file in its tab with that text, edited,
// and Save writes it there once the disk takes it; a file another program changed meanwhile is
// left alone, and the draft comes back on its own.
TEST_F(Autosave, AFileAFullDiskCannotTakeAtTerminationComesBackAsThatFileWithItsTyping)
{
    // The mount and umount2 calls below run only when insideOwnMounts() is true; otherwise the
    // test hands itself to runWithOwnMounts and ends here.
    if (!insideOwnMounts()) {
        runWithOwnMounts();
        return;
    }
    for (const bool changedMeanwhile : { false, true }) {
        SCOPED_TRACE(changedMeanwhile ? "the file changed before the next start" : "the file as it was");
        const QString disk = test::temporaryFolder() + QStringLiteral("/disk");
        ASSERT_TRUE(QDir().mkpath(disk));
        // A 64 KiB tmpfs fills after a handful of blocks, so the disk can be made full quickly.
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);
        // MNT_DETACH lets the unmount go through even if something still has a file open there;
        // the guard runs at the end of each turn.
        const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });
        const QString file = disk + QStringLiteral("/named.md");
        write(file, "old text\n");
        // The file is written before the disk fills, so it holds "old text\n" and then no save can
        // find room.
        ASSERT_NO_FATAL_FAILURE(fill(disk));

        TVXDocument* document = test::openDocument(controller, file, false);
        ASSERT_TRUE(document);
        test::plainEditor(*document)->type(QStringLiteral("new text, "));
        document->updateChangeCount(platform::DocumentChange::Done);
        sessionSaves.clear();
        EXPECT_TRUE(document->saveForTermination()) << "the text is kept";
        // The full disk left the file untouched.
        EXPECT_EQ(read(file), QByteArray("old text\n"));
        EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(file)) << "the text is still the file's";
        EXPECT_TRUE(document->isDocumentEdited());
        const QString draft = document->tempFileURL().toLocalFile();
        ASSERT_FALSE(draft.isEmpty());
        EXPECT_EQ(read(draft), QByteArray("new text, old text\n"));
        // The session's entry, as the settings hold it.
        const QUrl entry = platform::urlFromString(platform::urlToString(document->sessionURL()));
        // Without its query the entry is the file's URL; the query is where it differs from a
        // plain file entry.
        EXPECT_EQ(entry.adjusted(QUrl::RemoveQuery), QUrl::fromLocalFile(file));

        // The next start.
        document->close();
        controller.removeDocument(document);
        // Removing the filler gives another program room to change the file before the next start.
        if (changedMeanwhile) {
            ASSERT_TRUE(QFile::remove(disk + QStringLiteral("/filler")));
            write(file, "another program's\n");
        }
        TVXDocument* restored = nullptr;
        controller.reopenDocumentForContentsOfURL(entry, false,
            [&](TVXDocument* reopened, bool, const std::optional<platform::DocumentError>&) { restored = reopened; });
        ASSERT_TRUE(restored);
        EXPECT_EQ(test::plainEditor(*restored)->getEditorTextView()->string(), QStringLiteral("new text, old text\n"));
        if (changedMeanwhile) {
            // The restored text is not tied to the file another program changed, so a Save cannot
            // overwrite their text.
            EXPECT_TRUE(restored->fileURL().isEmpty()) << "not over the other program's text";
            EXPECT_EQ(read(file), QByteArray("another program's\n"));
            restored->postAutoSaveRestore(draft);
            EXPECT_EQ(restored->displayName(), QStringLiteral("named.md"));
            EXPECT_TRUE(restored->isDocumentEdited());
        } else {
            EXPECT_EQ(restored->fileURL(), QUrl::fromLocalFile(file));
            EXPECT_EQ(restored->displayName(), QStringLiteral("named.md"));
            EXPECT_TRUE(restored->isDocumentEdited());
            EXPECT_EQ(restored->sessionURL(), entry) << "listed with its draft until the file holds the text";

            // The disk has room again: Save writes the file, and the draft goes.
            ASSERT_TRUE(QFile::remove(disk + QStringLiteral("/filler")));
            // A non-null sender, as a menu's Save passes; the document already has a file, so Save
            // writes to it.
            QObject menu;
            EXPECT_TRUE(test::saveToTheEnd(*restored, &menu));
            EXPECT_EQ(read(file), QByteArray("new text, old text\n"));
            EXPECT_FALSE(restored->isDocumentEdited());
            EXPECT_FALSE(QFileInfo::exists(draft));
            EXPECT_EQ(restored->sessionURL(), QUrl::fromLocalFile(file));
        }
        // Clears any draft left, so the next turn and later tests start without it.
        restored->unlinkTempFile();
        restored->close();
        controller.removeDocument(restored);
    }
}

namespace {

// Kills a copy writer at random moments (inside a write or just after one) and checks the copy
// left behind is whole each time.
void killWritersAtRandom(bool timed)
{
    // Each writer gets this as XDG_DATA_HOME, so its drafts land in dataHome/Penwick/.temp, where
    // folder points.
    const QString dataHome = test::temporaryFolder();
    const QString folder = dataHome + QStringLiteral("/Penwick/.temp");
    // A fixed seed makes every run pick the same kill points, so a failure can be repeated.
    std::mt19937 random(20241210);
    for (int run = 0; run < 6; ++run) {
        // A timed copy is long (it goes to a worker): fewer of them.
        const int writes = timed ? 12 : 200;
        // killAt is between 1 and writes - 1, so with 200 writes it is 1 to 199 and a later write
        // still follows it.
        const int killAt = std::uniform_int_distribution<int>(1, writes - 1)(random);
        // About half the runs are killed just after a write, the others inside one.
        const bool afterWrite = random() % 2 == 1;
        SCOPED_TRACE(::testing::Message() << "kill at " << killAt << (afterWrite ? " after" : " during"));
        QProcess writer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        writer.setProcessEnvironment(environment);
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList arguments { QString::number(writes) };
        if (timed)
            arguments << QStringLiteral("timed");
        writer.start(QStringLiteral(PENWICK_COPY_WRITER), arguments);
        ASSERT_TRUE(writer.waitForStarted());
        // The line the writer prints at the chosen moment: for killAt 7 and afterWrite, "wrote
        // 7\n".
        const QByteArray mark = (afterWrite ? "wrote " : "writing ") + QByteArray::number(killAt) + '\n';
        QByteArray seen;
        // Output arrives in pieces, so it is gathered across polls; the wait also stops if the
        // writer exits, and the next check then shows the last 200 bytes.
        ASSERT_TRUE(test::waitUntil([&] {
            seen += writer.readAllStandardOutput();
            return seen.contains(mark) || writer.state() == QProcess::NotRunning;
        }, 120000));
        ASSERT_TRUE(seen.contains(mark)) << seen.right(200).constData();
        ::kill(pid_t(writer.processId()), SIGKILL);
        // Waits for the kill to take effect before the folder is inspected.
        ASSERT_TRUE(writer.waitForFinished(60000));

        const QStringList copies = copiesIn(folder);
        // Killed inside the very first write, the copy may not exist yet; otherwise it does.
        ASSERT_LE(copies.size(), 1);
        // Only a kill inside the very first write may leave no copy; any later moment must find
        // exactly one.
        if (killAt > 1 || afterWrite) {
            ASSERT_EQ(copies.size(), 1);
        }
        for (const QString& copy : copies) {
            const QByteArray bytes = read(copy);
            const int newline = bytes.indexOf('\n');
            ASSERT_GT(newline, 0) << qPrintable(copy);
            // The first line holds three space-separated fields, the first "copy" and the third
            // the byte count of what follows the line; a torn copy has fewer bytes than it
            // declares.
            const QList<QByteArray> header = bytes.left(newline).split(' ');
            ASSERT_EQ(header.size(), 3);
            EXPECT_EQ(header[0], QByteArray("copy"));
            EXPECT_EQ(bytes.size() - newline - 1, header[2].toInt()) << "torn copy " << qPrintable(copy);
        }
        // Each run starts from an empty folder, so the copy count above covers that run alone.
        QDir(folder).removeRecursively();
    }
}

} // namespace

TEST_F(Autosave, AWriterKilledAtAnyMomentNeverLeavesATornOrEmptyCopy)
{
    killWritersAtRandom(false);
}

TEST_F(Autosave, AWriterOfTimedCopiesOnAWorkerKilledAtAnyMomentNeverLeavesATornOrEmptyCopy)
{
    killWritersAtRandom(true);
}

TEST_F(Autosave, ALongTextsTimedCopyIsWrittenOnAWorkerAndTypingMeanwhileGoesInTheNext)
{
    // A thousand characters past kBackgroundWriteLength, so the timed copy goes to the worker.
    const QString text(TVXDocument::kBackgroundWriteLength + 1000, QLatin1Char('x'));
    TVXDocument* document = typedUntitled(text);
    // Only starts the timer's work, without waiting for the write to end.
    controller.fireSaveTimer();
    // The timer's turn ended with the write still the worker's: nothing is listed before the
    // copy is there.
    ASSERT_TRUE(document->isDraftWriteRunning());
    EXPECT_TRUE(document->tempFileURL().isEmpty());
    EXPECT_TRUE(sessionSaves.isEmpty());
    test::plainEditor(*document)->type(QStringLiteral("typed meanwhile"));
    controller.fireSaveTimer(); // leaves the write under way alone
    ASSERT_TRUE(test::waitUntil([&] { return !document->isDraftWriteRunning(); }));
    const QString copy = document->tempFileURL().toLocalFile();
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(read(copy), text.toUtf8());
    EXPECT_EQ(sessionSaves, QList<TVXDocument*> { document });
    // Typing during the write is still counted as unsaved, so the next timer writes it.
    EXPECT_TRUE(test::plainEditor(*document)->changedSinceLastTempAutoSave());

    controller.fireSaveTimer();
    ASSERT_TRUE(document->isDraftWriteRunning());
    ASSERT_TRUE(test::waitUntil([&] { return !document->isDraftWriteRunning(); }));
    EXPECT_EQ(document->tempFileURL().toLocalFile(), copy);
    // The second write holds the typing that came while the first was under way.
    EXPECT_EQ(read(copy), (text + QStringLiteral("typed meanwhile")).toUtf8());
    EXPECT_EQ(copiesIn(TVXDraftsMenu::draftsFolder()), QStringList { copy });
    EXPECT_EQ(sessionSaves.size(), 1);
}

TEST_F(Autosave, WhatComesWhileACopyIsWrittenOnAWorkerWaitsForItAndLosesNothing)
{
    const QString text(TVXDocument::kBackgroundWriteLength + 1000, QLatin1Char('y'));
    struct Case {
        const char* name;
        // What happens while the worker is still writing; copyStays tells whether a copy must be
        // left after it.
        std::function<void(TVXDocument*)> act;
        bool copyStays;
    };
    const Case cases[] = {
        { "the tab closed without a file: the copy goes", [](TVXDocument* d) { d->unlinkTempFile(); }, false },
        { "quit: the copy holds every character", [this](TVXDocument*) { EXPECT_TRUE(quit()); }, true },
        { "termination: the copy holds every character", [](TVXDocument* d) { EXPECT_TRUE(d->saveForTermination()); }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sessionSaves.clear();
        QDir(TVXDraftsMenu::draftsFolder()).removeRecursively();
        TVXDocument* document = typedUntitled(text);
        controller.fireSaveTimer();
        ASSERT_TRUE(document->isDraftWriteRunning());
        // Typed while the worker writes, so the act must carry these characters too.
        test::plainEditor(*document)->type(QStringLiteral("last"));
        c.act(document);
        // Each act waits for the worker's write before it returns.
        EXPECT_FALSE(document->isDraftWriteRunning());
        const QStringList copies = copiesIn(TVXDraftsMenu::draftsFolder());
        if (!c.copyStays) {
            EXPECT_TRUE(copies.isEmpty());
            EXPECT_TRUE(document->tempFileURL().isEmpty());
        } else {
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(read(copies.front()), (text + QStringLiteral("last")).toUtf8());
            EXPECT_EQ(document->tempFileURL().toLocalFile(), copies.front());
        }
        // Nothing comes back later from a write already taken.
        QCoreApplication::processEvents();
        EXPECT_EQ(copiesIn(TVXDraftsMenu::draftsFolder()).size(), copies.size());
        // Quit has closed its document already; the other cases remove theirs here.
        if (!document->isClosed())
            controller.removeDocument(document);
    }
}

// --- Drafts menu ---

TEST(DraftsMenu, ADraftIsTitledByWhatFollowsTheFirstPieceOfItsName)
{
    struct Case {
        QString path;
        std::optional<QString> title;
    };
    // For example "a_b_c" gives "b_c", "ABC-123__private_" gives "_private_", "x__" gives "x",
    // "plain" is its own title and "___" gives none.
    for (const Case& c : { Case { "/d/a_b_c.pwtemp", QStringLiteral("b_c") }, Case { "/d/___.pwtemp", std::nullopt },
             Case { "/d/ABC-123_my_draft.pwtemp", QStringLiteral("my_draft") }, Case { "/d/plain.pwtemp", QStringLiteral("plain") },
             Case { "/d/ABC-123__private_.pwtemp", QStringLiteral("_private_") },
             Case { "/d/x__.pwtemp", QStringLiteral("x") }, Case { "/d/_Untitled 2.pwtemp", QStringLiteral("Untitled 2") } }) {
        EXPECT_EQ(TVXDraftsMenu::draftTitle(c.path), c.title) << qPrintable(c.path);
    }
}

TEST(DraftsMenu, TheMenuListsTheDraftsByNameSkipsNamesWithoutPiecesAndIsClearedWhenNoneAreLeft)
{
    QDir(TVXDraftsMenu::draftsFolder()).removeRecursively();
    QMenu menu;
    // A leftover entry must go even when no drafts folder exists.
    menu.addAction(QStringLiteral("stale entry"));
    TVXDraftsMenu drafts;
    drafts.setDraftFilesMenu(&menu);
    drafts.populateDraftItemsMenu(); // no folder: an empty menu
    EXPECT_TRUE(menu.actions().isEmpty());

    const QString folder = TVXDraftsMenu::draftsFolder();
    // "___.pwtemp" has no title and "notes.md" is no draft, so neither may be listed.
    for (const char* name : { "C3_zeta.pwtemp", "A1_a_b_c.pwtemp", "___.pwtemp", "B2_Untitled.pwtemp", "notes.md" })
        write(folder + QLatin1Char('/') + QLatin1String(name), "x");
    drafts.populateDraftItemsMenu();
    QStringList titles;
    QStringList paths;
    for (QAction* action : menu.actions()) {
        // The title is the text before the first em-dash separator of each entry.
        titles << action->text().section(QStringLiteral(" \u2014 "), 0, 0);
        paths << action->data().toString();
    }
    // Three entries, in an order that matches both the file names and the titles here.
    EXPECT_EQ(titles, (QStringList { "a_b_c", "Untitled", "zeta" }));
    EXPECT_EQ(paths, (QStringList { folder + "/A1_a_b_c.pwtemp", folder + "/B2_Untitled.pwtemp", folder + "/C3_zeta.pwtemp" }));

    QDir(folder).removeRecursively();
    drafts.populateDraftItemsMenu();
    EXPECT_TRUE(menu.actions().isEmpty());
}

TEST(DraftsMenu, EachEntryShowsWhenTheDraftWasWrittenAndItsFirstLineSoDraftsOfOneNameDiffer)
{
    const QString folder = TVXDraftsMenu::draftsFolder();
    QDir(folder).removeRecursively();
    struct Case {
        const char* name;
        QByteArray bytes;
        QDateTime modified;
        QString entry;
    };
    const QDateTime march1(QDate(2026, 3, 1), QTime(9, 15));
    const QDateTime march2(QDate(2026, 3, 2), QTime(18, 40));
    const QString longLine(100, QLatin1Char('x'));
    // Each entry is title, time and first line that is not blank: whitespace runs become one
    // space, an empty file shows "(empty)", bytes that are not UTF-8 show as U+FFFD, and & is
    // doubled so the menu shows it instead of taking it as a shortcut mark.
    const QList<Case> cases {
        { "A1_Untitled.pwtemp", "# Trip\n\nday one\n", march1, QStringLiteral("Untitled \u2014 2026-03-01 09:15 \u2014 # Trip") },
        { "A2_Untitled.pwtemp", "\n \t\n  Shopping\tlist  \r\nmilk", march2,
            QStringLiteral("Untitled \u2014 2026-03-02 18:40 \u2014 Shopping list") },
        { "A3_Untitled.pwtemp", "", march1, QStringLiteral("Untitled \u2014 2026-03-01 09:15 \u2014 (empty)") },
        { "A4_Untitled.pwtemp", "\xff\xfe Tom & Jerry\n", march2,
            QStringLiteral("Untitled \u2014 2026-03-02 18:40 \u2014 \uFFFD\uFFFD Tom && Jerry") },
        { "A5_Untitled.pwtemp", longLine.toUtf8(), march1,
            QStringLiteral("Untitled \u2014 2026-03-01 09:15 \u2014 ") + longLine.left(60) + QChar(0x2026) },
    };
    for (const Case& c : cases) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.name);
        write(path, c.bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The time set here is the one each entry must show.
        ASSERT_TRUE(file.setFileTime(c.modified, QFileDevice::FileModificationTime));
    }
    // A draft that cannot be read (a pipe would block a reader for ever) is still listed.
    const QString pipe = folder + QStringLiteral("/A6_Untitled.pwtemp");
    // A pipe with no writer makes reading it block, yet the menu still lists it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    QMenu menu;
    TVXDraftsMenu drafts;
    drafts.setDraftFilesMenu(&menu);
    drafts.populateDraftItemsMenu();
    QStringList entries;
    for (QAction* action : menu.actions())
        entries << action->text();
    // The five files plus the pipe, listed last.
    ASSERT_EQ(entries.size(), cases.size() + 1);
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(entries.at(i), cases.at(i).entry) << qPrintable(QString::fromLatin1(cases.at(i).name));
    EXPECT_TRUE(entries.last().startsWith(QStringLiteral("Untitled \u2014 ")));
    EXPECT_TRUE(entries.last().endsWith(QStringLiteral(" \u2014 (unreadable)"))) << qPrintable(entries.last());
    EXPECT_EQ(menu.actions().last()->data().toString(), pipe);
    QDir(folder).removeRecursively();
}

TEST(DraftsMenu, AChosenDraftOpensWithItsTextAsANewEditedUntitledDocument)
{
    test::PlainEditorFactoryScope factory;
    TVXDocumentController controller;
    QList<TVXDocument*> shown;
    // Every document that asks for a window is caught here.
    auto observation = platform::NotificationCenter::defaultCenter().observe(TVXDocument::DocumentNeedWindowNotification, nullptr,
        [&](const platform::Notification& n) { shown << static_cast<TVXDocument*>(const_cast<void*>(n.object)); });
    const QString path = TVXDraftsMenu::draftsFolder() + QStringLiteral("/F00_Trip plan.pwtemp");
    write(path, "# Trip\n\nday one\n");
    QMenu menu;
    TVXDraftsMenu drafts;
    drafts.setDocumentController(&controller);
    drafts.setDraftFilesMenu(&menu);
    drafts.populateDraftItemsMenu();
    ASSERT_EQ(menu.actions().size(), 1);

    // Choosing the entry opens the draft as a new untitled document.
    menu.actions().first()->trigger();
    ASSERT_EQ(shown.size(), 1);
    TVXDocument* document = shown.first();
    ASSERT_TRUE(document);
    EXPECT_EQ(test::plainEditor(*document)->getEditorTextView()->string(), QStringLiteral("# Trip\n\nday one\n"));
    EXPECT_EQ(document->displayName(), QStringLiteral("Trip plan"));
    EXPECT_TRUE(document->fileURL().isEmpty());
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->tempFileURL(), QUrl::fromLocalFile(path)) << "it goes on in its own copy";

    // Chosen again while open: no second document on the same copy.
    menu.actions().first()->trigger();
    // Choosing it again while it is open shows nothing new.
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(controller.documents().size(), 1);

    // A draft gone by the time it is chosen opens nothing.
    controller.removeDocument(document);
    QFile::remove(path);
    // With the draft gone, choosing the old entry opens nothing.
    menu.actions().first()->trigger();
    EXPECT_EQ(shown.size(), 1);
    QDir(TVXDraftsMenu::draftsFolder()).removeRecursively();
}

TEST(DraftsMenu, TheHelpLinksOpenSixFixedPagesAndTheThemesPageShips)
{
    QList<QUrl> opened;
    // Replaced so no page really opens; each URL is just recorded, and true tells the caller the
    // open worked.
    platform::Workspace::setOpener([&](const QUrl& url) { opened << url; return true; });
    QMenu help;
    TVXDraftsMenu drafts;
    drafts.addHelpItems(&help);
    ASSERT_EQ(help.actions().size(), 6);
    for (QAction* action : help.actions())
        action->trigger();
    // Restored, so later tests open URLs the usual way.
    platform::Workspace::setOpener({});
    ASSERT_EQ(opened.size(), 6);
    for (const QUrl& url : opened)
        EXPECT_TRUE(url.isValid() && (url.scheme() == QStringLiteral("https") || url.isLocalFile())) << qPrintable(url.toString());
    // The last link is the themes page, a local file that must exist.
    EXPECT_TRUE(opened.last().isLocalFile());
    EXPECT_TRUE(QFile::exists(opened.last().toLocalFile())) << qPrintable(opened.last().toLocalFile());
}

// Drafts that a spare folder took (their own folder had no room) are listed with the others, each
// once; one opened from there goes back to the drafts folder with its first write.
TEST(DraftsMenu, EveryPlaceADraftMayBeKeptIsListedAndADraftOpenedFromASpareFolderGoesHome)
{
    test::PlainEditorFactoryScope factory;
    TVXDocumentController controller;
    const QString home = TVXDraftsMenu::draftsFolder();
    const QStringList spares = TVXDocument::spareDraftFolders();
    // Two spare folders: the cache one and the runtime one.
    ASSERT_EQ(spares.size(), 2);
    for (const QString& folder : QStringList { home } + spares)
        QDir(folder).removeRecursively();
    write(home + QStringLiteral("/A1_home.pwtemp"), "home text");
    // One name kept in both home and the first spare; the home copy is set a minute back, so the
    // spare is newer.
    write(spares.at(0) + QStringLiteral("/A1_home.pwtemp"), "later home text");
    write(spares.at(0) + QStringLiteral("/B2_cached.pwtemp"), "cached text");
    write(spares.at(1) + QStringLiteral("/C3_runtime.pwtemp"), "runtime text");
    const QDateTime earlier = QDateTime::currentDateTime().addSecs(-60);
    {
        QFile older(home + QStringLiteral("/A1_home.pwtemp"));
        ASSERT_TRUE(older.open(QIODevice::ReadWrite));
        ASSERT_TRUE(older.setFileTime(earlier, QFileDevice::FileModificationTime));
    }

    QMenu menu;
    TVXDraftsMenu drafts;
    drafts.setDocumentController(&controller);
    drafts.setDraftFilesMenu(&menu);
    drafts.populateDraftItemsMenu();
    QStringList titles;
    for (QAction* action : menu.actions())
        titles << action->text().section(QStringLiteral(" \u2014 "), 0, 0);
    // A1_home.pwtemp shows once though two folders hold it.
    ASSERT_EQ(titles, (QStringList { "home", "cached", "runtime" }));
    // The entry shows the newer spare copy's text.
    EXPECT_TRUE(menu.actions().at(0)->text().endsWith(QStringLiteral("later home text"))) << "the newest copy shows";

    QList<TVXDocument*> opened;
    for (QAction* action : menu.actions()) {
        const int before = controller.documents().size();
        action->trigger();
        // Each entry opens exactly one document.
        ASSERT_EQ(controller.documents().size(), before + 1);
        opened << controller.documents().last();
    }
    const struct {
        QString name;
        QByteArray text;
    } expected[] = { { "A1_home.pwtemp", "later home text" }, { "B2_cached.pwtemp", "cached text" }, { "C3_runtime.pwtemp", "runtime text" } };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name.toStdString());
        // Each draft, wherever it was opened from, is now written in the drafts folder, with the
        // newest text and no copy left in any spare folder.
        EXPECT_EQ(opened.at(i)->tempFileURL(), QUrl::fromLocalFile(home + QLatin1Char('/') + expected[i].name));
        EXPECT_EQ(read(home + QLatin1Char('/') + expected[i].name), expected[i].text);
        for (const QString& folder : spares)
            EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + expected[i].name)) << folder.toStdString();
    }
    for (TVXDocument* document : opened)
        controller.removeDocument(document);
    for (const QString& folder : QStringList { home } + spares)
        QDir(folder).removeRecursively();
}
