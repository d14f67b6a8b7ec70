// Penwick and PenwickMini on one notes database, driven as a person drives them: notes typed in
// turn in both, each program quitting or killed at seeded moments and started again, and the
// database read between steps by a plain SQLite connection that opens and closes (as the
// sqlite3 command does). Every note typed and stored stays in the file, and no program ever
// holds a journal that another one deleted.
#include "PenwickProcess.h"

#include "Extensions/Realm.h"
#include "Models/ScratchDocument.h"
#include "TestSupport.h"
#include "XvfbServer.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "CoreMagicStrings.h"
#include "common/Prefs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <array>
#include <csignal>
#include <sys/stat.h>
#include <cstdio>

using namespace penwick;

namespace {

constexpr int kRounds = 6;

class TwoPrograms : public ::testing::Test {
protected:
    void SetUp() override
    {
        PENWICK_REQUIRE_XVFB();
        ASSERT_TRUE(session.isReady());
        folder = session.home() + QStringLiteral("/xdg_data_home/Penwick");
    }
    void TearDown() override
    {
        for (auto* process : { penwick.get(), mini.get() })
            if (process && process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
    }

    QString databasePath() const { return folder + QStringLiteral("/penwick.db"); }

    // One column of every scratch note, by id, read as the sqlite3 command reads it: a connection
    // of its own, closed again at once.
    QMap<QString, QString> column(const char* name) const
    {
        QMap<QString, QString> result;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(databasePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 10000);
            sqlite3_stmt* statement = nullptr;
            const QByteArray sql = QByteArray("SELECT id, ") + name + " FROM ScratchDocument";
            if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK) {
                while (sqlite3_step(statement) == SQLITE_ROW)
                    result.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))));
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return result;
    }
    // Runs statements on a connection of the test's own; false when one failed.
    bool execute(sqlite3* db, const QByteArray& sql) const
    {
        sqlite3_busy_timeout(db, 10000);
        return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3* openDatabase() const
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(databasePath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return nullptr;
        }
        return db;
    }
    // Every scratch note's text by id.
    QMap<QString, QString> notes() const { return column("content"); }
    bool anyNoteHas(const QString& token) const
    {
        const auto all = notes();
        return std::any_of(all.cbegin(), all.cend(), [&](const QString& text) { return text.contains(token); });
    }

    // The journal files a program holds that are gone from the folder.
    static QStringList deletedJournals(const QProcess* process)
    {
        QStringList deleted;
        if (!process || process->state() == QProcess::NotRunning)
            return deleted;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(process->processId());
        for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = fd.symLinkTarget();
            if (target.contains(QStringLiteral("penwick.db")) && target.endsWith(QStringLiteral("(deleted)")))
                deleted << target;
        }
        return deleted;
    }
    void expectNoDeletedJournal()
    {
        EXPECT_EQ(deletedJournals(penwick.get()), QStringList()) << "Penwick writes into a deleted journal";
        EXPECT_EQ(deletedJournals(mini.get()), QStringList()) << "PenwickMini writes into a deleted journal";
    }

    // Whether the process holds a lock on the database file, as every program with a
    // connection to it does.
    bool holdsDatabaseLock(const QProcess& process) const
    {
        return test::holdsPosixLock(process.processId(), databasePath());
    }
    bool journalsExist() const
    {
        return QFileInfo::exists(databasePath() + QStringLiteral("-wal")) && QFileInfo::exists(databasePath() + QStringLiteral("-shm"));
    }
    QString integrity() const
    {
        QString result;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(databasePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 10000);
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
                result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return result;
    }

    void startPenwick()
    {
        penwick = session.start({});
        ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
        ASSERT_TRUE(test::waitUntil([&] { return session.tabNames() == QList<QStringList> { { noteTitle } }; }, 60000))
            << "the note's tab comes back";
    }
    void startMini()
    {
        const QByteArray socket = QFile::encodeName(session.environment().value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/penwick-mini"));
        // A new socket, not the one a killed start left behind.
        // (Its inode number may come again: the change time tells the new one.)
        const auto made = [&]() -> std::pair<ino_t, qint64> {
            struct stat info {};
            if (::stat(socket.constData(), &info) != 0)
                return { 0, 0 };
            return { info.st_ino, qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec };
        };
        const auto stale = made();
        mini = session.start({}, {}, QStringLiteral(PENWICK_MINI_PROGRAM));
        ASSERT_TRUE(test::waitUntil([&] {
            const auto now = made();
            return (now.first != 0 && now != stale) || mini->state() == QProcess::NotRunning;
        }, 120000));
        ASSERT_EQ(mini->state(), QProcess::Running) << "PenwickMini ended at start with code " << mini->exitCode();
        // There is no tray here: the first start says so in a notice, which the person closes.
        if (!toldThereIsNoTray) {
            QString notice;
            ASSERT_TRUE(test::waitUntil([&] {
                notice = session.xdotool({ "search", "--onlyvisible", "--pid", QString::number(mini->processId()), "--name", "no tray icon" });
                return !notice.isEmpty();
            }, 120000)) << "the notice that there is no tray";
            session.xdotool({ "windowactivate", "--sync", notice });
            session.xdotool({ "key", "--clearmodifiers", "Return" });
            ASSERT_TRUE(test::waitUntil([&] { return !miniShown(); }, 60000)) << "the notice is closed";
            toldThereIsNoTray = true;
        }
    }
    // A second start shows or hides the running one's popover.
    void toggleMini()
    {
        auto again = session.start({}, {}, QStringLiteral(PENWICK_MINI_PROGRAM));
        ASSERT_TRUE(test::hasEnded(*again));
        ASSERT_EQ(again->exitCode(), 0);
    }
    bool miniShown() { return !session.xdotool({ "search", "--onlyvisible", "--pid", QString::number(mini->processId()) }).isEmpty(); }
    void quitMini()
    {
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", session.environment().value(QStringLiteral("XDG_RUNTIME_DIR")).toLocal8Bit());
        // Answered once PenwickMini's event loop reads it, which on a loaded machine can take
        // longer than any fixed time: waited for as long as PenwickMini lives.
        const bool sent = platform::SingleInstance::handOver(CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME,
            CoreMagicStrings::PENWICK_MINI_QUIT_MESSAGE);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        ASSERT_TRUE(sent);
        ASSERT_TRUE(test::hasEnded(*mini));
        EXPECT_EQ(mini->exitCode(), 0);
    }
    void quitPenwick()
    {
        ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
        session.xdotool({ "key", "--clearmodifiers", "ctrl+q" });
        ASSERT_TRUE(test::hasEnded(*penwick));
        EXPECT_EQ(penwick->exitCode(), 0);
    }
    void killNow(std::unique_ptr<QProcess>& process)
    {
        ::kill(pid_t(process->processId()), SIGKILL);
        ASSERT_TRUE(test::hasEnded(*process));
    }
    void pause(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        test::waitUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
    }

    test::PenwickSession session;
    QString folder;
    QString noteTitle = QStringLiteral("Shared list");

    // A scratch note "start" in a tab of Penwick's stored session (with `rootFolders` in its
    // sidebar); the database is closed again before the programs start, so that only they hold it.
    void storeNoteInSession(ScratchDocument& note, const QStringList& rootFolders = {})
    {
        ASSERT_TRUE(RealmSetup::setupInFolder(folder));
        note.setId(makeRecordId());
        note.setTitle(noteTitle);
        note.setContent(QStringLiteral("start"));
        note.setCreatedDate(QDateTime::currentDateTimeUtc());
        note.setUpdatedDate(note.createdDate());
        ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(note); }));
        RealmSetup::close();
        platform::UserDefaults settings(session.settingsPath());
        settings.setValue(Prefs::SESSION_RESTORE_DOCS, QStringList { note.makePathURLAndTitle().first->toString(QUrl::FullyEncoded) });
        if (!rootFolders.isEmpty())
            settings.setValue(Prefs::SESSION_RESTORE_FOLDERS, rootFolders);
    }
    std::unique_ptr<QProcess> penwick;
    std::unique_ptr<QProcess> mini;
    bool toldThereIsNoTray = false;
};

} // namespace

TEST_F(TwoPrograms, NotesTypedInTurnSurviveQuitsAndKillsOfEither)
{
    ScratchDocument note;
    ASSERT_NO_FATAL_FAILURE(storeNoteInSession(note));
    ASSERT_NO_FATAL_FAILURE(startMini());
    ASSERT_NO_FATAL_FAILURE(startPenwick());

    QRandomGenerator random(20261212);
    QStringList penwickTyped, miniTyped;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // In Penwick's tab: stored as Penwick loses the keyboard to the popover.
        const QString penwickToken = QStringLiteral(" p%1").arg(round);
        ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
        session.xdotool({ "key", "--clearmodifiers", "ctrl+End" });
        session.xdotool({ "type", "--delay", "20", penwickToken });
        penwickTyped << penwickToken.trimmed();

        // In the popover.
        const QString miniToken = QStringLiteral(" m%1").arg(round);
        ASSERT_NO_FATAL_FAILURE(toggleMini());
        ASSERT_TRUE(test::waitUntil([&] { return miniShown(); }, 60000)) << "the popover shows";
        ASSERT_FALSE(session.focusWindowOf(*mini).isEmpty());
        session.xdotool({ "key", "--clearmodifiers", "ctrl+End" });
        session.xdotool({ "type", "--delay", "20", miniToken });
        miniTyped << miniToken.trimmed();
        ASSERT_NO_FATAL_FAILURE(toggleMini()); // closing it stores the note
        ASSERT_TRUE(test::waitUntil([&] { return !miniShown(); }, 60000));

        ASSERT_TRUE(test::waitUntil([&] { return notes().value(note.id()).endsWith(penwickToken); }, 60000))
            << "Penwick's note: " << notes().value(note.id()).toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return anyNoteHas(miniToken); }, 60000)) << "the popover's note";
        expectNoDeletedJournal();

        // Then one of: nothing, a quit of either, a kill of either; at a seeded moment.
        const int moment = int(random.bounded(800));
        const int action = int(random.bounded(5));
        std::printf("[ round %d ] after %d ms: %s\n", round, moment,
            std::array { "nothing", "PenwickMini quits", "Penwick quits", "PenwickMini killed", "Penwick killed" }[action]);
        pause(moment);
        switch (action) {
        case 0:
            break;
        case 1:
            ASSERT_NO_FATAL_FAILURE(quitMini());
            ASSERT_NO_FATAL_FAILURE(startMini());
            break;
        case 2:
            ASSERT_NO_FATAL_FAILURE(quitPenwick());
            ASSERT_NO_FATAL_FAILURE(startPenwick());
            break;
        case 3:
            ASSERT_NO_FATAL_FAILURE(killNow(mini));
            ASSERT_NO_FATAL_FAILURE(startMini());
            break;
        case 4:
            ASSERT_NO_FATAL_FAILURE(killNow(penwick));
            ASSERT_NO_FATAL_FAILURE(startPenwick());
            break;
        }
        expectNoDeletedJournal();
    }
    ASSERT_NO_FATAL_FAILURE(quitMini());
    ASSERT_NO_FATAL_FAILURE(quitPenwick());

    // After both ended: every note typed is in the file.
    const QString penwickNote = notes().value(note.id());
    EXPECT_EQ(penwickNote, QStringLiteral("start ") + penwickTyped.join(QLatin1Char(' ')));
    for (const QString& token : std::as_const(miniTyped))
        EXPECT_TRUE(anyNoteHas(token)) << token.toStdString();
}

// A note typed in the popover and open in a Penwick tab: renamed (as Penwick's sidebar renames
// it), then typed into at its start in Penwick and at its end in the popover while another
// program holds the database, so that one program's save meets the other's and both texts are
// joined. The new name stays, and the popover's next letter goes after its own text.
TEST_F(TwoPrograms, ARenameStaysAndTypingAfterAJoinGoesWhereThePersonLeftIt)
{
    ASSERT_NO_FATAL_FAILURE(startMini());
    ASSERT_NO_FATAL_FAILURE(toggleMini());
    ASSERT_TRUE(test::waitUntil([&] { return miniShown(); }, 60000)) << "the popover shows";
    ASSERT_FALSE(session.focusWindowOf(*mini).isEmpty());
    session.xdotool({ "type", "--delay", "20", "BASE" });
    ASSERT_NO_FATAL_FAILURE(toggleMini());
    QString id;
    ASSERT_TRUE(test::waitUntil([&] {
        const auto all = notes();
        id = all.key(QStringLiteral("BASE"));
        return !id.isEmpty();
    }, 20000)) << "the popover's note is stored";
    const QString firstTitle = column("title").value(id);

    // Penwick opens it in a tab of its session.
    ScratchDocument note;
    note.setId(id);
    platform::UserDefaults(session.settingsPath())
        .setValue(Prefs::SESSION_RESTORE_DOCS, QStringList { note.makePathURLAndTitle().first->toString(QUrl::FullyEncoded) });
    penwick = session.start({});
    ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return session.tabNames() == QList<QStringList> { { firstTitle } }; }, 60000))
        << "the note's tab";

    // Renamed as Penwick's sidebar renames a note: its title alone.
    {
        sqlite3* db = openDatabase();
        ASSERT_NE(db, nullptr);
        ASSERT_TRUE(execute(db, "BEGIN IMMEDIATE; UPDATE ScratchDocument SET title = 'Renamed' WHERE id = '" + id.toUtf8()
                + "'; UPDATE _StoreChanges SET version = version + 1 WHERE className = 'ScratchDocument'; COMMIT;"));
        sqlite3_close(db);
    }

    // Penwick types at the start of the note.
    ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
    session.xdotool({ "key", "--clearmodifiers", "ctrl+Home" });
    session.xdotool({ "type", "--delay", "20", "P1 " });
    // Another program holds the database: both saves wait, and the later one meets the earlier.
    sqlite3* holder = openDatabase();
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(execute(holder, "BEGIN EXCLUSIVE"));
    ASSERT_NO_FATAL_FAILURE(toggleMini()); // Penwick stores as it loses the keyboard
    ASSERT_TRUE(test::waitUntil([&] { return miniShown(); }, 60000));
    ASSERT_FALSE(session.focusWindowOf(*mini).isEmpty());
    session.xdotool({ "key", "--clearmodifiers", "ctrl+End" });
    session.xdotool({ "type", "--delay", "20", " M1" });
    ASSERT_NO_FATAL_FAILURE(toggleMini()); // closing it stores the note
    ASSERT_TRUE(test::waitUntil([&] { return !miniShown(); }, 60000));
    ASSERT_TRUE(execute(holder, "COMMIT"));
    sqlite3_close(holder);
    ASSERT_TRUE(test::waitUntil([&] { return notes().value(id) == QStringLiteral("P1 BASE M1"); }, 60000))
        << "both texts: " << notes().value(id).toStdString();
    EXPECT_EQ(column("title").value(id), QStringLiteral("Renamed"));

    // The popover again: the next letter goes after its own typing.
    ASSERT_NO_FATAL_FAILURE(toggleMini());
    ASSERT_TRUE(test::waitUntil([&] { return miniShown(); }, 60000));
    ASSERT_FALSE(session.focusWindowOf(*mini).isEmpty());
    session.xdotool({ "type", "--delay", "20", "Z" });
    ASSERT_NO_FATAL_FAILURE(toggleMini());
    ASSERT_TRUE(test::waitUntil([&] { return notes().value(id) != QStringLiteral("P1 BASE M1"); }, 60000));
    EXPECT_EQ(notes().value(id), QStringLiteral("P1 BASE M1Z"));
    EXPECT_EQ(column("title").value(id), QStringLiteral("Renamed")) << "the rename made elsewhere stays";
    expectNoDeletedJournal();

    ASSERT_NO_FATAL_FAILURE(quitMini());
    ASSERT_NO_FATAL_FAILURE(quitPenwick());
    EXPECT_EQ(notes().value(id), QStringLiteral("P1 BASE M1Z"));
    EXPECT_EQ(column("title").value(id), QStringLiteral("Renamed"));
}

TEST_F(TwoPrograms, TheDatabaseOpenedOrListedAsAFileKeepsEveryLockAndJournal)
{
    ScratchDocument note;
    // The database's folder is a root of the sidebar, which lists the database file.
    ASSERT_NO_FATAL_FAILURE(storeNoteInSession(note, { folder }));
    ASSERT_NO_FATAL_FAILURE(startMini());
    ASSERT_NO_FATAL_FAILURE(startPenwick());
    const auto expectIntact = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(holdsDatabaseLock(*penwick)) << "Penwick's lock on the database is gone";
        EXPECT_TRUE(holdsDatabaseLock(*mini)) << "PenwickMini's lock on the database is gone";
        // Another connection opens and closes, as the sqlite3 command does: it must find the
        // others' locks, and leave their journals.
        EXPECT_EQ(notes().value(note.id()).left(5), QStringLiteral("start"));
        EXPECT_TRUE(journalsExist());
        expectNoDeletedJournal();
    };
    expectIntact("listed in the sidebar");

    // Quick Open lists it too.
    ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
    const QString pid = QString::number(penwick->processId());
    const int shown = int(session.xdotool({ "search", "--onlyvisible", "--pid", pid }).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    session.xdotool({ "key", "--clearmodifiers", "ctrl+shift+p" });
    ASSERT_TRUE(test::waitUntil([&] {
        return session.xdotool({ "search", "--onlyvisible", "--pid", pid }).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() > shown;
    }, 120000)) << "Quick Open shows";
    session.xdotool({ "type", "--delay", "20", "penwick" });
    session.xdotool({ "key", "--clearmodifiers", "Escape" });
    ASSERT_TRUE(test::waitUntil([&] {
        return session.xdotool({ "search", "--onlyvisible", "--pid", pid }).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() == shown;
    }, 120000)) << "Quick Open closes";
    expectIntact("listed by Quick Open");

    // Opened as a document from the command line: refused, and the person is told why.
    auto again = session.start({ databasePath() });
    ASSERT_TRUE(test::hasEnded(*again));
    // Its alert: a small window titled with the program's name.
    const auto alertWindow = [&] {
        for (const QString& window : session.xdotool({ "search", "--onlyvisible", "--pid", pid, "--name", "^Penwick$" })
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (session.geometryOf(window).width() < 600)
                return window;
        }
        return QString();
    };
    // (Until the alert shows, or the file was read and the lock is gone.)
    test::waitUntil([&] { return !alertWindow().isEmpty() || !holdsDatabaseLock(*penwick); }, 60000);
    expectIntact("opened as a document");
    ASSERT_FALSE(alertWindow().isEmpty()) << "the person is not told why it does not open";
    EXPECT_EQ(session.tabNames(), QList<QStringList> { { noteTitle } }) << "the database never becomes a tab";
    // Its one button, "OK", at the bottom right, clicked as a person does.
    ASSERT_TRUE(test::waitUntil([&] {
        const QString shown = alertWindow();
        if (shown.isEmpty())
            return true;
        session.xdotool({ "windowraise", shown });
        const QRect frame = session.geometryOf(shown);
        session.xdotool({ "mousemove", QString::number(frame.right() - 45), QString::number(frame.bottom() - 20), "click", "1" });
        return false;
    }, 60000)) << "the alert stays";

    // Typing in the note, stored as Penwick quits; PenwickMini's quit then finds Penwick's lock
    // and leaves the journal, and nothing typed is lost.
    ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
    session.xdotool({ "key", "--clearmodifiers", "ctrl+End" });
    session.xdotool({ "type", "--delay", "20", " typed" });
    ASSERT_NO_FATAL_FAILURE(quitMini());
    EXPECT_TRUE(holdsDatabaseLock(*penwick));
    EXPECT_TRUE(journalsExist());
    expectNoDeletedJournal();
    ASSERT_NO_FATAL_FAILURE(quitPenwick());
    EXPECT_EQ(notes().value(note.id()), QStringLiteral("start typed"));
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
}

// The notes database listed in the sidebar: Delete and Rename on its row, typed as a person types
// and answered with Return, neither trash nor rename it, and every note is still there.
TEST_F(TwoPrograms, TheDatabaseIsNeitherTrashedNorRenamedFromTheSidebar)
{
    ScratchDocument note;
    ASSERT_NO_FATAL_FAILURE(storeNoteInSession(note, { folder }));
    ASSERT_NO_FATAL_FAILURE(startMini());
    ASSERT_NO_FATAL_FAILURE(startPenwick());
    const QString pid = QString::number(penwick->processId());
    // An alert of Penwick's: a small window titled with the program's name.
    const auto alertWindow = [&] {
        for (const QString& window : session.xdotool({ "search", "--onlyvisible", "--pid", pid, "--name", "^Penwick$" })
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (session.geometryOf(window).width() < 600)
                return window;
        }
        return QString();
    };
    const QString trash = session.home() + QStringLiteral("/xdg_data_home/Trash/files");
    const auto selectDatabaseRow = [&] {
        ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
        session.xdotool({ "key", "--clearmodifiers", "ctrl+shift+j" });
        // The list finds a row by the first letters of its name.
        session.xdotool({ "type", "--delay", "20", "penwick.db" });
    };
    // Every key the person might type there, each answered with Return.
    for (const QStringList& keys : { QStringList { "Delete" }, QStringList { "BackSpace" }, QStringList { "F2", "type:gone.db", "Return" } }) {
        SCOPED_TRACE(keys.join(' ').toStdString());
        ASSERT_NO_FATAL_FAILURE(selectDatabaseRow());
        for (const QString& key : keys) {
            if (key.startsWith("type:"))
                session.xdotool({ "type", "--delay", "20", key.mid(5) });
            else
                session.xdotool({ "key", "--clearmodifiers", key });
        }
        ASSERT_TRUE(test::waitUntil([&] { return !alertWindow().isEmpty(); }, 120000)) << "the person is told why";
        const QString alert = alertWindow();
        session.xdotool({ "windowactivate", "--sync", alert });
        session.xdotool({ "key", "--clearmodifiers", "Return" });
        ASSERT_TRUE(test::waitUntil([&] { return alertWindow().isEmpty(); }, 120000)) << "the alert closes";
        EXPECT_TRUE(QFileInfo::exists(databasePath()));
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/gone.db")));
        EXPECT_TRUE(QDir(trash).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        EXPECT_TRUE(holdsDatabaseLock(*penwick));
        EXPECT_TRUE(holdsDatabaseLock(*mini));
        expectNoDeletedJournal();
    }

    // Typed in the note and stored as both programs quit: nothing is lost.
    ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
    session.xdotool({ "key", "--clearmodifiers", "ctrl+shift+e" });
    session.xdotool({ "key", "--clearmodifiers", "ctrl+End" });
    session.xdotool({ "type", "--delay", "20", " typed" });
    ASSERT_NO_FATAL_FAILURE(quitMini());
    ASSERT_NO_FATAL_FAILURE(quitPenwick());
    EXPECT_EQ(notes().value(note.id()), QStringLiteral("start typed"));
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
}
