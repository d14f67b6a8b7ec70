// Notes are written off the main thread: a database another process holds locked makes the
// write wait there, not the window; a database that cannot be used keeps the notes in a file
// beside it until it can take them. Nothing given to the writer is lost.
#include "DatabaseHelperProcess.h"
#include "DatabaseTestSupport.h"

#include "Models/ScratchDocument.h"
#include "Models/ShadowDocument.h"
#include "Services/NoteMerge.h"
#include "Services/NoteWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace penwick;

namespace {

ScratchDocument scratch(const QString& title, const QString& content)
{
    ScratchDocument note;
    note.setId(makeRecordId());
    note.setTitle(title);
    note.setContent(content);
    note.setCreatedDate(QDateTime::currentDateTimeUtc());
    note.setUpdatedDate(note.createdDate());
    return note;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The contents of the notes kept in the file, by id.
QHash<QString, QString> keptContents(const QString& path)
{
    QHash<QString, QString> contents;
    const QJsonDocument document = QJsonDocument::fromJson(readFile(path));
    for (const QJsonValue& note : document.object().value(QStringLiteral("notes")).toArray())
        contents.insert(note[QStringLiteral("id")].toString(), note[QStringLiteral("values")][QStringLiteral("content")].toString());
    return contents;
}

// Counts the turns of the main thread's event loop with a timer of its own, and the longest
// time between two of them.
class MainThreadTurns {
public:
    MainThreadTurns()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++m_turns;
            m_longestGapMs = std::max(m_longestGapMs, m_sinceLast.restart());
        });
        m_sinceLast.start();
        m_timer.start();
    }
    int turns() const { return m_turns; }
    qint64 longestGapMs() const { return m_longestGapMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    int m_turns = 0;
    qint64 m_longestGapMs = 0;
};

const QString kTyped = QStringLiteral("# Today\n\n- **bold** and ü, 日本, \"quotes\"\n");

using NoteWriterLocked = test::DatabaseTest;

} // namespace

TEST_F(NoteWriterLocked, ANoteWaitsForTheLockOffTheMainThreadAndIsStoredWhenItIsFree)
{
    NoteWriter* writer = NoteWriter::shared();
    ASSERT_TRUE(writer);
    test::DatabaseLockHolder other(folder);
    ASSERT_TRUE(other.isLocked());

    const ScratchDocument note = scratch(QStringLiteral("Locked"), kTyped);
    std::optional<NoteWriter::Result> result;
    MainThreadTurns turns;
    writer->put(note, [&](const NoteWriter::Result& r) { result = r; });

    // The lock is still held: the main thread goes on turning while the write waits.
    ASSERT_TRUE(test::waitUntil([&] { return turns.turns() >= 50; }, 60000));
    EXPECT_FALSE(result.has_value()) << "nothing can be stored while the other process holds the lock";
    EXPECT_TRUE(writer->hasUnsettledNote(ScratchDocument::className(), note.id()));
    StoreError readError;
    EXPECT_FALSE(Realm::objectForPrimaryKey<ScratchDocument>(note.id(), &readError)) << "reads go on meanwhile";
    EXPECT_TRUE(readError.message.isEmpty()) << readError.message.toStdString();

    other.release();
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000));
    EXPECT_EQ(result->outcome, NoteWriter::Outcome::Stored);
    const auto stored = Realm::objectForPrimaryKey<ScratchDocument>(note.id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content(), kTyped);
    EXPECT_EQ(stored->title(), QStringLiteral("Locked"));
    EXPECT_FALSE(writer->hasUnsettledNote(ScratchDocument::className(), note.id()));
    EXPECT_FALSE(QFile::exists(writer->keptNotesPath()));
    std::printf("[ measure  ] longest pause of the main thread while the write waited: %lld ms over %d turns\n",
        static_cast<long long>(turns.longestGapMs()), turns.turns());
}

TEST_F(NoteWriterLocked, AProgramStartingWhileAnotherHoldsTheLockOpensTheDatabaseWithoutWaitingForIt)
{
    RealmSetup::close();
    test::DatabaseLockHolder other(folder);
    ASSERT_TRUE(other.isLocked());
    // A file already at the schema is only read when opened; reading goes on under the lock.
    QElapsedTimer opening;
    opening.start();
    ASSERT_TRUE(RealmSetup::setupInFolder(folder)) << RealmSetup::unavailableError().message.toStdString();
    std::printf("[ measure  ] opening the database while another program held its lock took %lld ms\n",
        static_cast<long long>(opening.elapsed()));
    StoreError error;
    EXPECT_TRUE(ScratchDocument::fetchAllItems().isEmpty());
    EXPECT_FALSE(Realm::objectForPrimaryKey<ScratchDocument>(QStringLiteral("none"), &error));
    EXPECT_TRUE(error.message.isEmpty()) << error.message.toStdString();
}

TEST_F(NoteWriterLocked, TwoSavesOfOneNoteWhileItWaitsStoreTheLaterText)
{
    NoteWriter* writer = NoteWriter::shared();
    test::DatabaseLockHolder other(folder);
    ASSERT_TRUE(other.isLocked());
    ScratchDocument note = scratch(QStringLiteral("Twice"), QStringLiteral("first"));
    int stored = 0;
    const auto count = [&](const NoteWriter::Result& r) { stored += r.outcome == NoteWriter::Outcome::Stored; };
    writer->put(note, count);
    note.setContent(QStringLiteral("second"));
    writer->put(note, count);
    EXPECT_EQ(ScratchDocument::fromObjectValues(*writer->unsettledNote(ScratchDocument::className(), note.id())).content(),
        QStringLiteral("second"));
    other.release();
    ASSERT_TRUE(test::waitUntil([&] { return stored == 2; }, 60000));
    EXPECT_EQ(Realm::objectForPrimaryKey<ScratchDocument>(note.id())->content(), QStringLiteral("second"));
}

// A note waiting for another program's lock is in the kept-notes file as well: a program killed
// meanwhile loses nothing, and the next start stores it. Once stored, the file goes.
TEST_F(NoteWriterLocked, ANoteWaitingForTheLockIsOnDiskAndSurvivesAKill)
{
    test::DatabaseLockHolder other(folder);
    ASSERT_TRUE(other.isLocked());
    const QString keptPath = NoteWriter::keptNotesPathFor(databasePath(), QStringLiteral("penwick_database_helper"));
    const QString id = makeRecordId();
    QProcess helper;
    helper.start(QStringLiteral(PENWICK_DATABASE_HELPER), { QStringLiteral("wait-scratch"), folder, id, kTyped });
    ASSERT_TRUE(helper.waitForStarted(60000));
    ASSERT_TRUE(test::waitUntil([&] { return helper.canReadLine() || helper.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(helper.readLine().trimmed(), "waiting");
    EXPECT_EQ(keptContents(keptPath).value(id), kTyped) << "the waiting note is on disk";
    helper.kill(); // SIGKILL: nothing runs at the end
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(keptContents(keptPath).value(id), kTyped);
    EXPECT_FALSE(Realm::objectForPrimaryKey<ScratchDocument>(id));
    other.release();

    // The next start takes it in.
    QProcess next;
    next.start(QStringLiteral(PENWICK_DATABASE_HELPER), { QStringLiteral("keep-scratch"), folder, makeRecordId(), QStringLiteral("next") });
    ASSERT_TRUE(next.waitForFinished(60000));
    EXPECT_TRUE(next.readAllStandardOutput().startsWith("stored"));
    const auto stored = Realm::objectForPrimaryKey<ScratchDocument>(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content(), kTyped);
    EXPECT_FALSE(QFile::exists(keptPath));

    // In this program: waiting puts the note in the file, storing takes it out again.
    NoteWriter* writer = NoteWriter::shared();
    test::DatabaseLockHolder again(folder);
    ASSERT_TRUE(again.isLocked());
    const ScratchDocument note = scratch(QStringLiteral("Here"), QStringLiteral("typed while locked"));
    std::optional<NoteWriter::Result> result;
    writer->put(note, [&](const NoteWriter::Result& r) { result = r; });
    ASSERT_TRUE(test::waitUntil([&] { return writer->isWaitingForLock(); }, 60000));
    EXPECT_EQ(keptContents(writer->keptNotesPath()).value(note.id()), QStringLiteral("typed while locked"));
    again.release();
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000));
    EXPECT_EQ(result->outcome, NoteWriter::Outcome::Stored);
    ASSERT_TRUE(test::waitUntil([&] { return !QFile::exists(writer->keptNotesPath()); }, 60000));
    EXPECT_FALSE(writer->hasKeptNotes());
}

// The person deletes the database and its journals while the program runs: the next note
// makes the file again, with what the removed file held, and the program's own reads follow.
TEST_F(NoteWriterLocked, ADatabaseRemovedWhileInUseIsMadeAgainWithItsNotes)
{
    const ScratchDocument before = scratch(QStringLiteral("Before"), QStringLiteral("stored before"));
    store(QList<ScratchDocument> { before });
    for (const char* suffix : { "", "-wal", "-shm" })
        ASSERT_TRUE(QFile::remove(databasePath() + QLatin1String(suffix))) << suffix;

    const ScratchDocument after = scratch(QStringLiteral("After"), kTyped);
    std::optional<NoteWriter::Result> result;
    NoteWriter::shared()->put(after, [&](const NoteWriter::Result& r) { result = r; });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000));
    EXPECT_EQ(result->outcome, NoteWriter::Outcome::Stored);
    ASSERT_TRUE(QFile::exists(databasePath())) << "the database is made again";
    // The program's own connection notices at its next look for changes (its poll timer runs
    // while anyone observes), and brings along what the removed file held.
    Realm::database()->checkForExternalChanges();

    // Another program reading the file finds both notes.
    QProcess reader;
    reader.start(QStringLiteral(PENWICK_DATABASE_HELPER), { QStringLiteral("list"), folder });
    ASSERT_TRUE(reader.waitForFinished(60000));
    QStringList titles = QString::fromUtf8(reader.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    titles.sort();
    EXPECT_EQ(titles, (QStringList { QStringLiteral("After"), QStringLiteral("Before"), QStringLiteral("done") }));

    // This program reads the new file.
    const auto stored = Realm::objectForPrimaryKey<ScratchDocument>(after.id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content(), kTyped);
    EXPECT_TRUE(Realm::objectForPrimaryKey<ScratchDocument>(before.id()));
}

TEST_F(NoteWriterLocked, AnUpdateChangesOnlyItsFieldsAndFailsForANoteThatIsGone)
{
    NoteWriter* writer = NoteWriter::shared();
    ScratchDocument note = scratch(QStringLiteral("Old title"), QStringLiteral("old text"));
    store(QList<ScratchDocument> { note });
    // Renamed elsewhere meanwhile; the tab only knows the old title.
    ScratchDocument renamed = note;
    renamed.setTitle(QStringLiteral("New title"));
    store(QList<ScratchDocument> { renamed });

    note.setContent(QStringLiteral("new text"));
    note.setUpdatedDate(test::utc("2031-01-02T03:04:05.678Z"));
    std::optional<NoteWriter::Result> result;
    writer->update(ScratchDocument::className(), note.toObjectValues(), { QStringLiteral("content"), QStringLiteral("updatedDate") },
        [&](const NoteWriter::Result& r) { result = r; });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000));
    EXPECT_EQ(result->outcome, NoteWriter::Outcome::Stored);
    const auto stored = Realm::objectForPrimaryKey<ScratchDocument>(note.id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content(), QStringLiteral("new text"));
    EXPECT_EQ(stored->updatedDate(), test::utc("2031-01-02T03:04:05.678Z"));
    EXPECT_EQ(stored->title(), QStringLiteral("New title"));

    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.removeObject<ScratchDocument>(note.id()); }));
    result.reset();
    writer->update(ScratchDocument::className(), note.toObjectValues(), { QStringLiteral("content") },
        [&](const NoteWriter::Result& r) { result = r; });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000));
    EXPECT_EQ(result->outcome, NoteWriter::Outcome::Failed);
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->message, QStringLiteral("The note no longer exists."));
    EXPECT_FALSE(Realm::objectForPrimaryKey<ScratchDocument>(note.id()));
}

TEST_F(NoteWriterLocked, NotesStillWaitingWhenTheProgramEndsAreKeptAndStoredAtTheNextStart)
{
    NoteWriter* writer = NoteWriter::shared();
    const QString keptPath = writer->keptNotesPath();
    test::DatabaseLockHolder other(folder);
    ASSERT_TRUE(other.isLocked());
    const ScratchDocument note = scratch(QStringLiteral("At quit"), kTyped);
    writer->put(note);

    RealmSetup::close(); // the program ends while the other one still holds the lock
    EXPECT_EQ(keptContents(keptPath).value(note.id()), kTyped);
    other.release();

    ASSERT_TRUE(RealmSetup::setupInFolder(folder));
    ASSERT_TRUE(test::waitUntil([&] { return !QFile::exists(keptPath); }, 60000));
    const auto stored = Realm::objectForPrimaryKey<ScratchDocument>(note.id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content(), kTyped);
    EXPECT_EQ(stored->title(), QStringLiteral("At quit"));
}

TEST_F(NoteWriterLocked, NotesKeptAtTheEndAreJoinedWithATextAnotherProgramStoredSince)
{
    NoteWriter* writer = NoteWriter::shared();
    const QString keptPath = writer->keptNotesPath();
    const QString base = QStringLiteral("one\ntwo\nthree\n");
    ScratchDocument note = scratch(QStringLiteral("Shared"), base);
    store(QList<ScratchDocument> { note });

    test::DatabaseLockHolder other(folder);
    ASSERT_TRUE(other.isLocked());
    note.setContent(base + QStringLiteral("typed here\n"));
    writer->update(ScratchDocument::className(), note.toObjectValues(), { QStringLiteral("content"), QStringLiteral("updatedDate") },
        {}, base);
    RealmSetup::close(); // kept: the other program still holds the lock
    ASSERT_EQ(keptContents(keptPath).value(note.id()), base + QStringLiteral("typed here\n"));
    other.release();

    // Meanwhile the other program types into the same note.
    QProcess helper;
    helper.start(QStringLiteral(PENWICK_DATABASE_HELPER),
        { QStringLiteral("update-scratch"), folder, note.id(), QStringLiteral("typed there\n") + base });
    ASSERT_TRUE(helper.waitForFinished(60000));
    ASSERT_EQ(helper.exitCode(), 0);

    ASSERT_TRUE(RealmSetup::setupInFolder(folder));
    ASSERT_TRUE(test::waitUntil([&] { return !QFile::exists(keptPath); }, 60000));
    const auto stored = Realm::objectForPrimaryKey<ScratchDocument>(note.id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content(), QStringLiteral("typed there\n") + base + QStringLiteral("typed here\n"));
    ASSERT_TRUE(test::waitUntil([&] { return !NoteWriter::shared()->mergeNotice().isEmpty(); }, 120000));
}

// A shadow note is one record per document. A note typed while the database could not be read
// was made under an id of its own: the document's note gets its text, joined over what it was
// typed over, whether it was kept in the file or given once the database could be read again.
TEST_F(NoteWriterLocked, ANoteMadeForADocumentThatHasOneIsJoinedIntoIt)
{
    NoteWriter* writer = NoteWriter::shared();
    const QString keptPath = writer->keptNotesPath();
    const auto shadow = [](const QString& content) {
        ShadowDocument note;
        note.setId(makeRecordId());
        note.setPath(QStringLiteral("/docs/report.md"));
        note.setSourceIdentifier(QStringLiteral("org.example.Editor"));
        note.setTitle(QStringLiteral("report.md"));
        note.setContent(content);
        note.setCreatedDate(QDateTime::currentDateTimeUtc());
        note.setUpdatedDate(note.createdDate());
        return note;
    };
    ShadowDocument stored = shadow(QStringLiteral("first text A\n"));
    stored.setTitle(QStringLiteral("Named in Penwick"));
    store(QList<ShadowDocument> { stored });
    const QStringList fields { QStringLiteral("content"), QStringLiteral("updatedDate"), QStringLiteral("path"),
        QStringLiteral("sourceIdentifier"), QStringLiteral("sourcePath"), QStringLiteral("title") };

    // Kept (the database is locked) and taken in at the next start.
    test::DatabaseLockHolder other(folder);
    ASSERT_TRUE(other.isLocked());
    const ShadowDocument kept = shadow(QStringLiteral("second text B\n"));
    writer->change(ShadowDocument::className(), kept.toObjectValues(), fields, {}, QString());
    RealmSetup::close();
    ASSERT_EQ(keptContents(keptPath).value(kept.id()), QStringLiteral("second text B\n"));
    other.release();
    ASSERT_TRUE(RealmSetup::setupInFolder(folder));
    ASSERT_TRUE(test::waitUntil([&] { return !QFile::exists(keptPath); }, 60000));
    auto notes = ShadowDocument::fetchAllItems();
    ASSERT_EQ(notes.size(), 1) << "one note for the document";
    EXPECT_EQ(notes[0].id(), stored.id());
    EXPECT_EQ(notes[0].title(), QStringLiteral("Named in Penwick"));
    EXPECT_EQ(notes[0].content(), QStringLiteral("first text A\nsecond text B\n"));

    // Given while the database can take it: joined the same way; the completion names the note.
    const ShadowDocument given = shadow(QStringLiteral("third text C\n"));
    std::optional<NoteWriter::Result> result;
    NoteWriter::shared()->change(ShadowDocument::className(), given.toObjectValues(), fields,
        [&](const NoteWriter::Result& r) { result = r; }, QString());
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000));
    EXPECT_EQ(result->outcome, NoteWriter::Outcome::Merged);
    EXPECT_EQ(result->storedId, stored.id());
    EXPECT_EQ(result->storedContent, QStringLiteral("first text A\nsecond text B\nthird text C\n"));
    notes = ShadowDocument::fetchAllItems();
    ASSERT_EQ(notes.size(), 1) << "one note for the document";
    EXPECT_EQ(notes[0].content(), result->storedContent);

    // A note of another document is a note of its own.
    ShadowDocument elsewhere = shadow(QStringLiteral("elsewhere"));
    elsewhere.setPath(QStringLiteral("/docs/other.md"));
    result.reset();
    NoteWriter::shared()->change(ShadowDocument::className(), elsewhere.toObjectValues(), fields,
        [&](const NoteWriter::Result& r) { result = r; }, QString());
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000));
    EXPECT_EQ(result->outcome, NoteWriter::Outcome::Stored);
    EXPECT_TRUE(result->storedId.isEmpty());
    EXPECT_EQ(ShadowDocument::fetchAllItems().size(), 2);
}

// A note typed while the database could not be read is kept, then joined into the document's
// note stored before: the two texts stand at a line break, and the notice says what happened,
// not that another program changed the note.
TEST_F(NoteWriterLocked, ANoteKeptWhileTheDatabaseCouldNotBeReadIsJoinedAtALineBreakAndTheNoticeSaysWhy)
{
    const auto shadow = [](const QString& content) {
        ShadowDocument note;
        note.setId(makeRecordId());
        note.setPath(QStringLiteral("/usr/bin/xcalc"));
        note.setSourceIdentifier(QStringLiteral("xcalc"));
        note.setTitle(QStringLiteral("XCalc"));
        note.setContent(content);
        note.setCreatedDate(QDateTime::currentDateTimeUtc());
        note.setUpdatedDate(note.createdDate());
        return note;
    };
    const ShadowDocument stored = shadow(QStringLiteral("AAA first text"));
    store(QList<ShadowDocument> { stored });
    const QStringList fields { QStringLiteral("content"), QStringLiteral("updatedDate"), QStringLiteral("path"),
        QStringLiteral("sourceIdentifier"), QStringLiteral("sourcePath"), QStringLiteral("title") };
    NoteWriter* writer = NoteWriter::shared();
    const QString keptPath = writer->keptNotesPath();

    test::DatabaseLockHolder other(folder);
    ASSERT_TRUE(other.isLocked());
    writer->change(ShadowDocument::className(), shadow(QStringLiteral("BBB second text")).toObjectValues(), fields, {}, QString());
    RealmSetup::close();
    ASSERT_TRUE(QFile::exists(keptPath));
    other.release();
    ASSERT_TRUE(RealmSetup::setupInFolder(folder));
    ASSERT_TRUE(test::waitUntil([&] { return !QFile::exists(keptPath); }, 60000));
    ASSERT_TRUE(test::waitUntil([] { return NoteWriter::shared()->problemDescription().contains(QStringLiteral("XCalc")); }, 60000))
        << "the person is told";
    const auto notes = ShadowDocument::fetchAllItems();
    ASSERT_EQ(notes.size(), 1) << "one note for the document";
    EXPECT_EQ(notes[0].content(), QStringLiteral("AAA first text\nBBB second text"));
    const QString notice = NoteWriter::shared()->problemDescription();
    EXPECT_EQ(notice, QStringLiteral("The note “XCalc” could not be read when you typed in it: what it held and what you typed "
                                     "are both kept in it, one after the other."));
    EXPECT_FALSE(notice.contains(QStringLiteral("another program")));
}

TEST(NoteWriterDamaged, ADamagedDatabaseKeepsWhatIsTypedBesideItUntilItCanTakeIt)
{
    const QString folder = test::temporaryFolder();
    const QString database = QDir(folder).filePath(QStringLiteral("penwick.db"));
    QByteArray damage;
    for (int i = 0; i < 200; ++i)
        damage += "this is not a database. ";
    {
        QFile file(database);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damage);
    }
    EXPECT_FALSE(RealmSetup::setupInFolder(folder));
    NoteWriter* writer = NoteWriter::shared();
    ASSERT_TRUE(writer) << "there is a writer also when the database cannot be opened";
    writer->setRetryIntervalMs(50);
    ASSERT_TRUE(test::waitUntil([&] { return writer->problem().has_value(); }, 60000));
    EXPECT_EQ(writer->problem()->code, StoreErrorCode::Corrupt);
    const QString keptPath = writer->keptNotesPath();
    EXPECT_EQ(keptPath, QDir(folder).filePath(QCoreApplication::applicationName() + QStringLiteral(" unsaved notes.json")));
    EXPECT_TRUE(writer->problemDescription().contains(database));
    EXPECT_TRUE(writer->problemDescription().contains(keptPath));

    const ScratchDocument first = scratch(QStringLiteral("First"), kTyped);
    ShadowDocument shadow;
    shadow.setId(makeRecordId());
    shadow.setPath(QStringLiteral("/home/person/report.odt"));
    shadow.setSourceIdentifier(QStringLiteral("org.example.writer"));
    shadow.setContent(QStringLiteral("a shadow note"));
    shadow.setUpdatedDate(test::utc("2030-05-06T07:08:09.010Z"));
    std::vector<NoteWriter::Result> results;
    writer->put(first, [&](const NoteWriter::Result& r) { results.push_back(r); });
    writer->put(shadow, [&](const NoteWriter::Result& r) { results.push_back(r); });
    ASSERT_TRUE(test::waitUntil([&] { return results.size() == 2; }, 60000));
    for (const auto& r : results) {
        EXPECT_EQ(r.outcome, NoteWriter::Outcome::Kept);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->code, StoreErrorCode::Corrupt);
    }
    EXPECT_TRUE(writer->hasKeptNotes());
    const auto kept = keptContents(keptPath);
    EXPECT_EQ(kept.value(first.id()), kTyped);
    EXPECT_EQ(kept.value(shadow.id()), QStringLiteral("a shadow note"));
    EXPECT_EQ(readFile(database), damage) << "the damaged file is left as it is";
    // Readers see the kept notes as the latest.
    const auto unsettled = writer->unsettledNote(ShadowDocument::className(), shadow.id());
    ASSERT_TRUE(unsettled);
    EXPECT_EQ(ShadowDocument::fromObjectValues(*unsettled).updatedDate(), shadow.updatedDate());

    // The person moves the damaged file away: the writer notices and takes the notes in.
    ASSERT_TRUE(QFile::rename(database, database + QStringLiteral(".damaged")));
    int changes = 0;
    QObject::connect(writer, &NoteWriter::stateChanged, [&] { ++changes; });
    ASSERT_TRUE(test::waitUntil([&] { return !QFile::exists(keptPath) && !writer->problem() && !writer->hasKeptNotes(); }, 60000));
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(writer->problemDescription().isEmpty());
    RealmSetup::close();

    ASSERT_TRUE(RealmSetup::setupInFolder(folder));
    const auto storedFirst = Realm::objectForPrimaryKey<ScratchDocument>(first.id());
    ASSERT_TRUE(storedFirst);
    EXPECT_EQ(storedFirst->content(), kTyped);
    EXPECT_EQ(storedFirst->title(), QStringLiteral("First"));
    const auto storedShadow = Realm::objectForPrimaryKey<ShadowDocument>(shadow.id());
    ASSERT_TRUE(storedShadow);
    EXPECT_EQ(storedShadow->content(), QStringLiteral("a shadow note"));
    EXPECT_EQ(storedShadow->path(), QStringLiteral("/home/person/report.odt"));
    EXPECT_EQ(storedShadow->updatedDate(), test::utc("2030-05-06T07:08:09.010Z"));
    RealmSetup::close();
}

TEST(NoteMerge, JoinsTwoProgramsChangesOrKeepsBothTexts)
{
    struct Case {
        const char* base;
        const char* ours;
        const char* theirs;
        const char* merged;
        bool joined;
    };
    const Case cases[] = {
        { "note", "note M", "note P", "note P M", true },          // typed at the same place: theirs first
        { "a b c", "A b c", "a b C", "A b C", true },              // different places
        { "a b c", "a b C", "A b c", "A b C", true },
        { "same", "same", "changed", "changed", true },            // only theirs changed
        { "same", "changed", "same", "changed", true },            // only ours changed
        { "same", "both", "both", "both", true },
        { "one line", "one LINE", "one lime", "one lime\n\none LINE", false }, // overlap: both whole
        { "abc", "aXc", "abYc", "abYc\n\naXc", false },             // a replacement touching an insertion
        { "x\U0001F600y", "x\U0001F601y", "x\U0001F600yz", "x\U0001F601yz", true },
    };
    for (const Case& c : cases) {
        bool joined = !c.joined;
        EXPECT_EQ(mergeNoteTexts(QString::fromUtf8(c.base), QString::fromUtf8(c.ours), QString::fromUtf8(c.theirs), &joined),
            QString::fromUtf8(c.merged))
            << c.base << " / " << c.ours << " / " << c.theirs;
        EXPECT_EQ(joined, c.joined) << c.base << " / " << c.ours << " / " << c.theirs;
    }
}

// Typed while the stored text could not be read, over the text shown instead: what both added
// at one place stands one after the other at a line break, theirs first; the rest as above.
TEST(NoteMerge, TextsWrittenApartAreJoinedAtALineBreak)
{
    struct Case {
        const char* base;
        const char* ours;
        const char* theirs;
        const char* joined;
    };
    const Case cases[] = {
        { "", "BBB second text", "AAA first text", "AAA first text\nBBB second text" },
        { "", "second B\n", "first A\n", "first A\nsecond B\n" },         // a line break there already
        { "", "\nsecond", "first", "first\nsecond" },
        { "*Source: x*\n", "*Source: x*\nmine", "*Source: x*\ntheirs", "*Source: x*\ntheirs\nmine" },
        { "", "", "stored", "stored" },                                     // nothing typed
        { "a b c", "A b c", "a b C", "A b C" },                              // different places
        { "one line", "one LINE", "one lime", "one lime\n\none LINE" },     // overlap: both whole
    };
    for (const Case& c : cases)
        EXPECT_EQ(joinNoteTextsWrittenApart(QString::fromUtf8(c.base), QString::fromUtf8(c.ours), QString::fromUtf8(c.theirs)),
            QString::fromUtf8(c.joined))
            << c.base << " / " << c.ours << " / " << c.theirs;
}

namespace {

// The helper and the libraries of this build it loads, copied into `folder` (in the test's home,
// which anyone may pass through): the build itself may lie under a folder only its owner can
// enter, as root's home is, where an ordinary user could not start the helper. Empty, with the
// reason in `problem`, when the copy cannot be made.
QString helperAnyoneCanRun(const QString& folder, QString* problem)
{
    const QString helper = QStringLiteral(PENWICK_DATABASE_HELPER);
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), { helper });
    if (!ldd.waitForFinished(60000) || ldd.exitCode() != 0) {
        *problem = QStringLiteral("ldd could not list the libraries of %1: %2").arg(helper, QString::fromLocal8Bit(ldd.readAllStandardError()));
        return {};
    }
    QStringList files { helper };
    // Lines such as "libPenwickCore.so => /path/to/build/lib/libPenwickCore.so (0x...)"; the
    // system's own libraries are readable by anyone where they are.
    for (const QString& line : QString::fromLocal8Bit(ldd.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const int arrow = line.indexOf(QStringLiteral(" => /"));
        if (arrow < 0)
            continue;
        const QString path = line.mid(arrow + 4).section(QLatin1Char(' '), 0, 0);
        if (!path.startsWith(QStringLiteral("/usr/")) && !path.startsWith(QStringLiteral("/lib")))
            files << path;
    }
    const auto anyoneRuns = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::ExeOther;
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, anyoneRuns)) {
        *problem = QStringLiteral("could not make the folder %1").arg(folder);
        return {};
    }
    for (const QString& file : files) {
        const QString copy = folder + QLatin1Char('/') + QFileInfo(file).fileName();
        if (QFile::exists(copy))
            continue;
        if (!QFile::copy(file, copy) || !QFile::setPermissions(copy, anyoneRuns)) {
            *problem = QStringLiteral("could not copy %1 to %2").arg(file, copy);
            return {};
        }
    }
    return folder + QLatin1Char('/') + QFileInfo(helper).fileName();
}

// Starts the helper program as an ordinary user (nobody), so that permissions count, from a copy
// in `home`'s "bin" that such a user can run. False, with the reason in `problem`, when it
// cannot be started.
bool startHelperAsNobody(QProcess& helper, const QString& home, const QStringList& arguments, QProcessEnvironment environment,
    QString* problem)
{
    const QString program = helperAnyoneCanRun(home + QStringLiteral("/bin"), problem);
    if (program.isEmpty())
        return false;
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QFileInfo(program).path());
    helper.setProcessEnvironment(environment);
    QStringList command;
    if (::geteuid() == 0)
        command << QStringLiteral("--reuid=nobody") << QStringLiteral("--regid=nogroup") << QStringLiteral("--clear-groups");
    command << program << arguments;
    helper.start(::geteuid() == 0 ? QStringLiteral("setpriv") : command.takeFirst(), command);
    if (!helper.waitForStarted(60000)) {
        *problem = QStringLiteral("could not start %1: %2").arg(program, helper.errorString());
        return false;
    }
    return true;
}

// Runs the helper as nobody (startHelperAsNobody); the last two lines it printed (the outcome
// and the notice), or what it said when it printed fewer.
QStringList runHelperAsNobody(const QString& home, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess helper;
    QString problem;
    if (!startHelperAsNobody(helper, home, arguments, environment, &problem))
        return { problem };
    if (!helper.waitForFinished(60000))
        return { QStringLiteral("timeout") };
    const QStringList lines = QString::fromUtf8(helper.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return lines + QStringList { QString::fromUtf8(helper.readAllStandardError()) };
    return lines.mid(lines.size() - 2);
}

// The owner of every file and folder under `path` becomes nobody.
bool giveToNobody(const QString& path)
{
    QProcess chown;
    chown.start(QStringLiteral("chown"), { QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), path });
    return chown.waitForFinished(30000) && chown.exitCode() == 0;
}

} // namespace

// A person whose notes folder cannot be written (it was made read-only) types a note: the
// database cannot take it, nor can a file beside it; the note is kept in the cache folder, and
// the notice names that file. A later start, with the folder writable again, stores it.
TEST(NoteWriterAsAPerson, ANoteThatCanBeKeptNeitherInNorBesideTheDatabaseIsKeptInTheCacheFolder)
{
    if (::geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "setpriv is needed to run as an ordinary user";
    const QString home = test::temporaryFolder();
    const QString data = home + QStringLiteral("/data/Penwick");
    const QString cache = home + QStringLiteral("/cache");
    const QString runtime = home + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(cache));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // An existing database with one note.
    ASSERT_TRUE(RealmSetup::setupInFolder(data));
    const ScratchDocument earlier = scratch(QStringLiteral("Earlier"), QStringLiteral("stored before"));
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(earlier); }));
    RealmSetup::close();
    if (::geteuid() == 0) {
        ASSERT_TRUE(giveToNobody(home));
        ASSERT_TRUE(QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
        // Every folder above it can be passed through by anyone.
        for (QDir up(home); up.cdUp() && !up.isRoot();)
            QFile::setPermissions(up.path(), QFile::permissions(up.path()) | QFile::ExeOther);
    }
    const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(data, readOnly));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const QString typed = QStringLiteral("typed into a read-only notes folder");
    const QString id = makeRecordId();
    const QStringList output = runHelperAsNobody(home, { QStringLiteral("keep-scratch"), data, id, typed }, environment);
    ASSERT_EQ(output.size(), 2) << output.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(output[0], QStringLiteral("kept"));
    const QString keptPath = cache + QStringLiteral("/Penwick/penwick_database_helper unsaved notes.json");
    EXPECT_EQ(keptContents(keptPath).value(id), typed) << "the note is kept where it can be written";
    EXPECT_TRUE(output[1].contains(keptPath)) << "the notice names that file: " << output[1].toStdString();
    EXPECT_TRUE(output[1].contains(QStringLiteral("the folder %1 cannot be written").arg(data)))
        << "the notice names what cannot be written: " << output[1].toStdString();
    EXPECT_FALSE(output[1].contains(QStringLiteral("readonly database"))) << output[1].toStdString();
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/penwick_database_helper unsaved notes.json")));

    // The folder can be written again: the next start takes the note in.
    ASSERT_TRUE(QFile::setPermissions(data, readOnly | QFile::WriteOwner));
    const QString second = makeRecordId();
    const QStringList again = runHelperAsNobody(home, { QStringLiteral("keep-scratch"), data, second, QStringLiteral("next") }, environment);
    ASSERT_FALSE(again.isEmpty());
    EXPECT_EQ(again[0], QStringLiteral("stored")) << again.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFile::exists(keptPath));
    ASSERT_TRUE(RealmSetup::setupInFolder(data));
    const auto stored = Realm::objectForPrimaryKey<ScratchDocument>(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content(), typed);
    ASSERT_TRUE(Realm::objectForPrimaryKey<ScratchDocument>(earlier.id()));
    RealmSetup::close();
}

// The database file was read-only when a person's program opened it: SQLite made its journals
// read-only too. The notice names the file; once the person makes the file writable again, the
// running program stores the kept note without a restart.
TEST(NoteWriterAsAPerson, ADatabaseMadeWritableAgainTakesTheKeptNoteWithoutARestart)
{
    if (::geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "setpriv is needed to run as an ordinary user";
    const QString home = test::temporaryFolder();
    const QString data = home + QStringLiteral("/data/Penwick");
    const QString database = data + QStringLiteral("/penwick.db");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/cache")));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/runtime")));
    ASSERT_TRUE(RealmSetup::setupInFolder(data));
    const ScratchDocument earlier = scratch(QStringLiteral("Earlier"), QStringLiteral("stored before"));
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(earlier); }));
    RealmSetup::close();
    if (::geteuid() == 0) {
        ASSERT_TRUE(giveToNobody(home));
        ASSERT_TRUE(QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
        for (QDir up(home); up.cdUp() && !up.isRoot();)
            QFile::setPermissions(up.path(), QFile::permissions(up.path()) | QFile::ExeOther);
    }
    const auto readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(database, readable));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    // An earlier start while the file was read-only: SQLite made the journals read-only too, and
    // its read-only connection left them behind.
    const QString earlierId = makeRecordId();
    const QStringList first = runHelperAsNobody(home, { QStringLiteral("keep-scratch"), data, earlierId, QStringLiteral("typed first") }, environment);
    ASSERT_EQ(first.size(), 2) << first.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(first[0], QStringLiteral("kept"));
    for (const char* journal : { "-wal", "-shm" }) {
        const QFileInfo info(database + QLatin1String(journal));
        ASSERT_TRUE(info.exists()) << journal;
        EXPECT_FALSE(info.permissions() & QFile::WriteOwner) << journal;
    }

    const QString go = home + QStringLiteral("/go");
    const QString id = makeRecordId();
    QProcess helper;
    QString problem;
    ASSERT_TRUE(startHelperAsNobody(helper, home, { QStringLiteral("keep-until-stored"), data, id, kTyped.simplified(), go },
        environment, &problem))
        << problem.toStdString();
    QStringList lines;
    const auto readLines = [&](int count) {
        return test::waitUntil([&] {
            while (helper.canReadLine())
                lines << QString::fromUtf8(helper.readLine()).chopped(1);
            return lines.size() >= count || helper.state() == QProcess::NotRunning;
        }, 60000) && lines.size() >= count;
    };
    ASSERT_TRUE(readLines(2)) << lines.join(QLatin1Char('\n')).toStdString() << helper.readAllStandardError().constData();
    EXPECT_EQ(lines[0], QStringLiteral("kept"));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("the file %1 cannot be written").arg(database))) << lines[1].toStdString();
    EXPECT_FALSE(lines[1].contains(QStringLiteral("readonly database"))) << lines[1].toStdString();

    // The person makes the database file writable again; its journals stay as SQLite made them.
    ASSERT_TRUE(QFile::setPermissions(database, readable | QFile::WriteOwner));
    {
        QFile file(go);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(readLines(4)) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("stored")) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[3], QString());
    ASSERT_TRUE(helper.waitForFinished(60000));

    ASSERT_TRUE(RealmSetup::setupInFolder(data));
    const auto stored = Realm::objectForPrimaryKey<ScratchDocument>(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content(), kTyped.simplified());
    const auto storedFirst = Realm::objectForPrimaryKey<ScratchDocument>(earlierId);
    ASSERT_TRUE(storedFirst) << "the note kept by the earlier start is taken in too";
    EXPECT_EQ(storedFirst->content(), QStringLiteral("typed first"));
    RealmSetup::close();
}
