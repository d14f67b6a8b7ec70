// The other program of the tests across processes: opens the database in the folder it is
// given, the way the mini program would, and writes or waits as asked.
//   write <folder> <count> <title prefix>   stores <count> scratch notes, one transaction each
//   wait-change <folder>                    prints "ready", waits for a scratch-note change made
//                                           elsewhere, prints "changed <n>" and the titles
//   delete-scratch <folder> <id>            deletes one scratch note, as Penwick's sidebar does
//   delete-scratch-plainly <folder> <id>    deletes one scratch note with a plain SQL DELETE, as a
//                                           program of its own would: no change counter goes up
//   delete-shadow-plainly <folder> <id>     the same for one shadow note
//   write-shadow <folder> <id> <title> <source id> <source name> [<source path> [<document path>]]
//                                           stores one shadow note
//   update-scratch <folder> <id> <content>  gives a scratch note new content and date, as the
//                                           mini program's editor does
//   list <folder>                           prints the titles of all scratch notes, then "done"
//   keep-scratch <folder> <id> <content>    gives one scratch note to the note writer, as the
//                                           programs do, also when the database cannot be
//                                           used; prints the outcome ("stored", "kept" or
//                                           "failed"), then the notice the person would see
//   wait-scratch <folder> <id> <content>    gives one scratch note to the note writer and,
//                                           once it waits for another program's lock, prints
//                                           "waiting" and runs on until it is killed
//   keep-until-stored <folder> <id> <content> <go file>
//                                           as keep-scratch (prints the outcome and the notice);
//                                           then, once the go file exists, waits until the note
//                                           is in the database and prints "stored" and the
//                                           notice (or "timeout" and the notice)
//   hold-lock <folder>                      takes the database's write lock (BEGIN EXCLUSIVE),
//                                           prints "locked", and keeps it until a line comes
//                                           on standard input; then prints "released"
//   hold-file <folder>                      as hold-lock, in exclusive locking mode: nobody else
//                                           may even read the file meanwhile
//   hold-recovery <folder>                  as a program that recovers the file's journal after
//                                           a crash, while others have it open: holds the
//                                           journal's write, checkpoint and recovery locks, its
//                                           index marked for recovery, so that nobody reads;
//                                           prints "locked", lets go when a line comes
#include "Extensions/Realm.h"
#include "Models/ScratchDocument.h"
#include "Models/ShadowDocument.h"
#include "Services/NoteWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

using namespace penwick;

namespace {

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

int writeNotes(int count, const QString& prefix)
{
    for (int i = 0; i < count; ++i) {
        ScratchDocument note;
        note.setId(makeRecordId());
        note.setTitle(prefix + QString::number(i));
        note.setContent(QStringLiteral("written by process %1").arg(QCoreApplication::applicationPid()));
        note.setCreatedDate(QDateTime::currentDateTimeUtc());
        if (auto error = Realm::write([&](RealmTransaction& tx) { tx.add(note); })) {
            say(QStringLiteral("error ") + error->message);
            return 1;
        }
    }
    say(QStringLiteral("done"));
    return 0;
}

int waitForChange()
{
    int result = 2;
    auto observation = Realm::observe<ScratchDocument>(nullptr, [&](const platform::store::StoreChange& change) {
        if (!change.external)
            return;
        const auto notes = ScratchDocument::fetchAllItems();
        say(QStringLiteral("changed %1").arg(notes.size()));
        for (const auto& note : notes)
            say(note.title());
        result = 0;
        QCoreApplication::quit();
    });
    QTimer::singleShot(30000, [] { QCoreApplication::quit(); });
    say(QStringLiteral("ready"));
    QCoreApplication::exec();
    return result;
}

int deleteScratchNote(const QString& id)
{
    if (auto error = Realm::write([&](RealmTransaction& tx) { tx.removeObject<ScratchDocument>(id); })) {
        say(QStringLiteral("error ") + error->message);
        return 1;
    }
    say(QStringLiteral("done"));
    return 0;
}

int writeShadowNote(const QStringList& args)
{
    ShadowDocument note;
    note.setId(args[3]);
    note.setTitle(args[4]);
    note.setPath(args.size() > 8 ? args[8] : QStringLiteral("/documents/") + args[4] + QStringLiteral(".md"));
    if (args.size() > 7)
        note.setSourcePath(args[7]);
    note.setSourceIdentifier(args[5]);
    note.setSourceName(args[6]);
    note.setCreatedDate(QDateTime::currentDateTimeUtc());
    note.setUpdatedDate(note.createdDate());
    if (auto error = Realm::write([&](RealmTransaction& tx) { tx.add(note); })) {
        say(QStringLiteral("error ") + error->message);
        return 1;
    }
    say(QStringLiteral("done"));
    return 0;
}

int updateScratchNote(const QString& id, const QString& content)
{
    if (auto error = Realm::write([&](RealmTransaction& tx) {
            std::optional<ScratchDocument> note = tx.objectForPrimaryKey<ScratchDocument>(id);
            if (!note) {
                tx.cancel();
                return;
            }
            note->setContent(content);
            note->setUpdatedDate(QDateTime::currentDateTimeUtc());
            tx.add(*note);
        })) {
        say(QStringLiteral("error ") + error->message);
        return 1;
    }
    say(QStringLiteral("done"));
    return 0;
}

int keepScratchNote(const QString& folder, const QString& id, const QString& content)
{
    RealmSetup::setupInFolder(folder); // a database it cannot use leaves the writer to keep the note
    NoteWriter* writer = NoteWriter::shared();
    if (!writer) {
        say(QStringLiteral("no writer"));
        return 1;
    }
    ScratchDocument note;
    note.setId(id);
    note.setTitle(QStringLiteral("Kept"));
    note.setContent(content);
    note.setCreatedDate(QDateTime::currentDateTimeUtc());
    note.setUpdatedDate(note.createdDate());
    QString outcome = QStringLiteral("none");
    writer->put(note, [&](const NoteWriter::Result& result) {
        switch (result.outcome) {
        case NoteWriter::Outcome::Stored:
        case NoteWriter::Outcome::Merged:
            outcome = QStringLiteral("stored");
            break;
        case NoteWriter::Outcome::Kept:
            outcome = QStringLiteral("kept");
            break;
        case NoteWriter::Outcome::Failed:
            outcome = QStringLiteral("failed");
            break;
        }
        QCoreApplication::quit();
    });
    QTimer::singleShot(30000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    // The notice follows the writer's state, which reaches it with the outcome.
    QCoreApplication::processEvents();
    say(outcome);
    say(writer->problemDescription());
    RealmSetup::close();
    return 0;
}

int waitWithScratchNote(const QString& folder, const QString& id, const QString& content)
{
    if (!RealmSetup::setupInFolder(folder) || !NoteWriter::shared()) {
        say(QStringLiteral("unavailable ") + RealmSetup::unavailableError().message);
        return 3;
    }
    NoteWriter* writer = NoteWriter::shared();
    ScratchDocument note;
    note.setId(id);
    note.setTitle(QStringLiteral("Waiting"));
    note.setContent(content);
    note.setCreatedDate(QDateTime::currentDateTimeUtc());
    note.setUpdatedDate(note.createdDate());
    writer->put(note);
    QObject::connect(writer, &NoteWriter::stateChanged, [writer] {
        static bool said = false;
        if (writer->isWaitingForLock() && !said) {
            said = true;
            say(QStringLiteral("waiting"));
        }
    });
    QTimer::singleShot(60000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    return 0;
}

int keepUntilStored(const QString& folder, const QString& id, const QString& content, const QString& go)
{
    RealmSetup::setupInFolder(folder);
    NoteWriter* writer = NoteWriter::shared();
    if (!writer) {
        say(QStringLiteral("no writer"));
        return 1;
    }
    writer->setRetryIntervalMs(100);
    ScratchDocument note;
    note.setId(id);
    note.setTitle(QStringLiteral("Kept"));
    note.setContent(content);
    note.setCreatedDate(QDateTime::currentDateTimeUtc());
    note.setUpdatedDate(note.createdDate());
    QString outcome;
    writer->put(note, [&](const NoteWriter::Result& result) {
        outcome = result.outcome == NoteWriter::Outcome::Kept ? QStringLiteral("kept")
            : result.outcome == NoteWriter::Outcome::Failed  ? QStringLiteral("failed")
                                                              : QStringLiteral("stored");
    });
    int stage = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (stage == 0 && !outcome.isEmpty()) {
            say(outcome);
            say(writer->problemDescription());
            stage = 1;
        } else if (stage == 1 && QFile::exists(go)) {
            stage = 2;
        } else if (stage == 2 && writer->isSettled() && !writer->hasKeptNotes() && !writer->problem()) {
            say(QStringLiteral("stored"));
            say(writer->problemDescription());
            QCoreApplication::quit();
        }
    });
    poll.start();
    QTimer::singleShot(40000, [&] {
        say(QStringLiteral("timeout"));
        say(writer->problemDescription());
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    RealmSetup::close();
    return 0;
}

// Another program's connection, of the plainest kind: nothing of ours but the file.
int holdLock(const QString& folder, bool wholeFile)
{
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("penwick.db")));
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
        || (wholeFile && sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
        || sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK
        || (wholeFile && sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)) {
        say(QStringLiteral("error ") + QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close(db);
        return 1;
    }
    say(QStringLiteral("locked"));
    char line[64];
    std::fgets(line, sizeof(line), stdin);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    say(QStringLiteral("released"));
    return 0;
}

// The locks of the write-ahead journal's index ("-shm"), as SQLite's own recovery takes them:
// bytes 120 (write), 121 (checkpoint) and 122 (recovery), once a write under way lets go. The index's header, kept twice,
// gets copies that differ, which tells a reader that it must be recovered first.
int holdRecovery(const QString& folder)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("penwick.db-shm")));
    const int fd = ::open(path.constData(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 120;
    lock.l_len = 3;
    const unsigned char differing[4] = { 0xff, 0xff, 0xff, 0xff };
    if (fd < 0 || ::fcntl(fd, F_SETLKW, &lock) != 0 || ::pwrite(fd, differing, sizeof differing, 48) != ssize_t(sizeof differing)) {
        say(QStringLiteral("error ") + QString::fromLocal8Bit(std::strerror(errno)));
        return 1;
    }
    say(QStringLiteral("locked"));
    char line[64];
    std::fgets(line, sizeof(line), stdin);
    // Ends without recovering: the next reader does, from the journal, which is untouched.
    ::close(fd);
    say(QStringLiteral("released"));
    return 0;
}

// Another program's plain DELETE: nothing of ours but the file, so the change counters stay.
int deletePlainly(const QString& folder, const QByteArray& table, const QString& id)
{
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(QStringLiteral("penwick.db")));
    sqlite3_stmt* statement = nullptr;
    const QByteArray key = id.toUtf8();
    const QByteArray sql = "DELETE FROM \"" + table + "\" WHERE id = ?";
    const bool done = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
        && sqlite3_busy_timeout(db, 60000) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_bind_text(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(db) == 1;
    if (!done)
        say(QStringLiteral("error ") + QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (done)
        say(QStringLiteral("done"));
    return done ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return 64;
    if (args[1] == QLatin1String("hold-lock"))
        return holdLock(args[2], false);
    if (args[1] == QLatin1String("hold-file"))
        return holdLock(args[2], true);
    if (args[1] == QLatin1String("hold-recovery"))
        return holdRecovery(args[2]);
    if (args[1] == QLatin1String("delete-scratch-plainly") && args.size() >= 4)
        return deletePlainly(args[2], "ScratchDocument", args[3]);
    if (args[1] == QLatin1String("delete-shadow-plainly") && args.size() >= 4)
        return deletePlainly(args[2], "ShadowDocument", args[3]);
    if (args[1] == QLatin1String("wait-scratch") && args.size() >= 5)
        return waitWithScratchNote(args[2], args[3], args[4]);
    if (args[1] == QLatin1String("keep-until-stored") && args.size() >= 6)
        return keepUntilStored(args[2], args[3], args[4], args[5]);
    if (args[1] == QLatin1String("keep-scratch") && args.size() >= 5)
        return keepScratchNote(args[2], args[3], args[4]);
    if (!RealmSetup::setupInFolder(args[2])) {
        say(QStringLiteral("unavailable ") + RealmSetup::unavailableError().message);
        return 3;
    }
    if (args[1] == QLatin1String("write") && args.size() >= 5)
        return writeNotes(args[3].toInt(), args[4]);
    if (args[1] == QLatin1String("delete-scratch") && args.size() >= 4)
        return deleteScratchNote(args[3]);
    if (args[1] == QLatin1String("write-shadow") && args.size() >= 7)
        return writeShadowNote(args);
    if (args[1] == QLatin1String("update-scratch") && args.size() >= 5)
        return updateScratchNote(args[3], args[4]);
    if (args[1] == QLatin1String("list")) {
        for (const auto& note : ScratchDocument::fetchAllItems())
            say(note.title());
        say(QStringLiteral("done"));
        return 0;
    }
    if (args[1] == QLatin1String("wait-change"))
        return waitForChange();
    return 64;
}
