// Penwick ends on a termination signal (a logout) even while a modal window runs at launch, and
// what the person had is there again at the next start.
#include "PenwickProcess.h"

#include "Extensions/Realm.h"
#include "Models/ScratchDocument.h"
#include "TestSupport.h"
#include "XvfbServer.h"
#include "platform/FileNames.h"
#include "platform/UserDefaults.h"
#include "common/Prefs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>

using namespace penwick;

TEST(Termination, ASignalWhileWhatsNewShowsAtLaunchEndsPenwickAndKeepsTheSession)
{
    PENWICK_REQUIRE_XVFB();
    test::PenwickSession session;
    ASSERT_TRUE(session.isReady());
    // What's New has not been seen: it shows, modal, as the launch ends.
    platform::UserDefaults(session.settingsPath())
        .removeObject(Prefs::WHATS_NEW_VERSION);
    QFile file(session.home() + QStringLiteral("/notes.md"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Notes\n");
    file.close();

    QProcess& penwick = session.launch({ QStringLiteral("notes.md") });
    ASSERT_TRUE(test::waitUntil([&] {
        return !session.xdotool({ "search", "--onlyvisible", "--name", "What's New in Penwick" }).isEmpty();
    }, 60000)) << "What's New shows";

    ::kill(pid_t(penwick.processId()), SIGTERM);
    ASSERT_TRUE(test::hasEnded(penwick))
        << "Penwick still runs after the signal";
    EXPECT_EQ(penwick.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(penwick.exitCode(), 0);
    const platform::UserDefaults settings(session.settingsPath());
    EXPECT_EQ(settings.object(Prefs::SESSION_RESTORE_DOCS).toList().size(), 1) << "the session was stored";
}

// Ended by a signal while the typing of an untitled document can be kept nowhere (the drafts
// folder and both spare folders cannot be made, as on a full disk): Penwick says so, and its
// end is no success.
TEST(Termination, TypingThatCanBeKeptNowhereIsReportedAndTheEndIsAFailure)
{
    PENWICK_REQUIRE_XVFB();
    test::PenwickSession session;
    ASSERT_TRUE(session.isReady());
    const QProcessEnvironment environment = session.environment();
    for (const QString& folder : { environment.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/Penwick"),
             environment.value(QStringLiteral("XDG_CACHE_HOME")) + QStringLiteral("/Penwick"),
             environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/Penwick") }) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile blocker(folder + QStringLiteral("/.temp"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)) << folder.toStdString();
    }
    const QString output = session.home() + QStringLiteral("/output");
    std::unique_ptr<QProcess> penwick = session.start({}, {}, {}, output);
    ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
    const auto edited = [&] {
        const QJsonArray windows = session.windows();
        const QJsonArray documents = windows.isEmpty() ? QJsonArray() : windows.first().toObject().value(QStringLiteral("documents")).toArray();
        return documents.size() == 1 && documents.at(0).toObject().value(QStringLiteral("edited")).toBool();
    };
    ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
    session.xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("typed with nowhere to go") });
    ASSERT_TRUE(test::waitUntil(edited, 60000)) << "the typing arrived";

    ::kill(pid_t(penwick->processId()), SIGTERM);
    ASSERT_TRUE(test::hasEnded(*penwick)) << "Penwick still runs after the signal";
    EXPECT_EQ(penwick->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(penwick->exitCode(), 1);
    const QByteArray said = test::readBytes(output);
    EXPECT_TRUE(said.contains("Error: The unsaved text of Untitled could not be kept anywhere")) << said.constData();
    EXPECT_FALSE(said.contains("Saved to: ")) << said.constData();
}

namespace {

// The session's documents as the settings file holds them now.
QStringList storedSession(const test::PenwickSession& session)
{
    return platform::UserDefaults(session.settingsPath()).stringArrayForKey(Prefs::SESSION_RESTORE_DOCS);
}

// A scratch note's text, read by a connection of the test's own (as the sqlite3 command would).
std::optional<QString> noteText(const QString& database, const QString& id)
{
    std::optional<QString> text;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT content FROM ScratchDocument WHERE id = ?", -1, &statement, nullptr) == SQLITE_OK) {
            const QByteArray key = id.toUtf8();
            sqlite3_bind_text(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW)
                text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return text;
}

} // namespace

// A note open in a tab, stored by the timed save and not typed into since, is deleted by another
// program's plain SQL DELETE (no change counter goes up). Within the timed save's period the tab
// keeps its text as a draft the session lists; Penwick is ended by a signal and started again,
// and the text is back in its tab, still the person's to keep or drop.
TEST(Termination, TheTextOfANoteDeletedUnderItsUntouchedTabComesBackAfterASignalAndARestart)
{
    PENWICK_REQUIRE_XVFB();
    test::PenwickSession session;
    ASSERT_TRUE(session.isReady());
    const QString folder = session.home() + QStringLiteral("/xdg_data_home/Penwick");
    const QString database = folder + QStringLiteral("/penwick.db");
    ScratchDocument note;
    note.setId(makeRecordId());
    note.setTitle(QStringLiteral("Shopping"));
    note.setContent(QStringLiteral("eggs"));
    note.setCreatedDate(QDateTime::currentDateTimeUtc());
    note.setUpdatedDate(note.createdDate());
    ASSERT_TRUE(RealmSetup::setupInFolder(folder));
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(note); }));
    RealmSetup::close();
    platform::UserDefaults(session.settingsPath())
        .setValue(Prefs::SESSION_RESTORE_DOCS, QStringList { note.makePathURLAndTitle().first->toString(QUrl::FullyEncoded) });

    std::unique_ptr<QProcess> penwick = session.start({});
    ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return session.tabNames() == QList<QStringList> { { "Shopping" } }; }, 60000)) << "the note's tab";
    const auto tab = [&] {
        const QJsonArray windows = session.windows();
        const QJsonArray documents = windows.isEmpty() ? QJsonArray() : windows.first().toObject().value(QStringLiteral("documents")).toArray();
        return documents.size() == 1 ? documents.first().toObject() : QJsonObject();
    };
    session.xdotool({ "key", "--clearmodifiers", "ctrl+Home" });
    session.xdotool({ "type", "--delay", "30", "milk, " });
    // The timed save stores it.
    ASSERT_TRUE(test::waitUntil([&] { return noteText(database, note.id()) == QStringLiteral("milk, eggs"); }, 60000));
    ASSERT_TRUE(test::waitUntil([&] { return !tab().value(QStringLiteral("edited")).toBool(); }, 60000));

    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(db, 10000);
        const QByteArray sql = "DELETE FROM ScratchDocument WHERE id = '" + note.id().toUtf8() + "'";
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_FALSE(noteText(database, note.id()));
    QString draft;
    ASSERT_TRUE(test::waitUntil([&] {
        const QStringList stored = storedSession(session);
        draft = stored.size() == 1 ? platform::urlFromString(stored.first()).toLocalFile() : QString();
        return draft.endsWith(QStringLiteral(".pwtemp"));
    }, 60000)) << "the session lists the tab's draft";
    EXPECT_EQ(test::readBytes(draft), "milk, eggs");
    EXPECT_TRUE(tab().value(QStringLiteral("edited")).toBool());
    EXPECT_TRUE(tab().value(QStringLiteral("saveProblem")).toString().contains(QStringLiteral("was deleted")));

    ::kill(pid_t(penwick->processId()), SIGTERM);
    ASSERT_TRUE(test::hasEnded(*penwick));
    EXPECT_EQ(penwick->exitCode(), 0);

    penwick = session.start({});
    ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return session.tabNames() == QList<QStringList> { { "Shopping" } }; }, 60000))
        << "the tab comes back";
    EXPECT_TRUE(tab().value(QStringLiteral("edited")).toBool());
    // The text is in the tab: what is typed at its end joins it in the draft kept at the next end.
    session.xdotool({ "key", "--clearmodifiers", "ctrl+End" });
    session.xdotool({ "type", "--delay", "30", " and bread" });
    ::kill(pid_t(penwick->processId()), SIGTERM);
    ASSERT_TRUE(test::hasEnded(*penwick));
    EXPECT_EQ(penwick->exitCode(), 0);
    const QStringList stored = storedSession(session);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(test::readBytes(platform::urlFromString(stored.first()).toLocalFile()), "milk, eggs and bread");
}
