// Killed without warning: what was typed into an untitled document and into a note tab before
// the save timer fired comes back when Penwick starts again, with the session's other tabs.
#include "PenwickProcess.h"

#include "Extensions/Realm.h"
#include "Models/ScratchDocument.h"
#include "TestSupport.h"
#include "XvfbServer.h"
#include "platform/UserDefaults.h"
#include "common/Prefs.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <iostream>

#include <csignal>

using namespace penwick;

namespace {

class Crash : public ::testing::Test {
protected:
    void SetUp() override
    {
        PENWICK_REQUIRE_XVFB();
        ASSERT_TRUE(session.isReady());
        ASSERT_TRUE(RealmSetup::setupInFolder(dataFolder()));
    }
    void TearDown() override { RealmSetup::close(); }
    QString dataFolder() const { return session.home() + QStringLiteral("/xdg_data_home/Penwick"); }
    platform::UserDefaults settings() const
    {
        return platform::UserDefaults(session.settingsPath());
    }
    QProcess& start() { return session.launch({}); }
    // The tabs of the one window: name and whether it is the front one.
    QList<std::pair<QString, bool>> tabs()
    {
        QList<std::pair<QString, bool>> found;
        const QJsonArray windows = session.windows();
        if (windows.size() != 1)
            return found;
        for (const QJsonValue& document : windows.first().toObject().value(QStringLiteral("documents")).toArray())
            found.append({ document.toObject().value(QStringLiteral("name")).toString(), document.toObject().value(QStringLiteral("front")).toBool() });
        return found;
    }
    // Waits until the one window shows `count` tabs, or the process has ended: a failure says
    // which, and what the window listed, since each calls for a different search.
    ::testing::AssertionResult showsTabs(const QProcess& process, int count)
    {
        if (test::waitUntil([&] { return tabs().size() == count || process.state() == QProcess::NotRunning; }, 60000)
            && tabs().size() == count)
            return ::testing::AssertionSuccess();
        if (process.state() == QProcess::NotRunning)
            return ::testing::AssertionFailure() << "Penwick ended (" << (process.exitStatus() == QProcess::CrashExit ? "crashed" : "exited")
                                                 << ", code " << process.exitCode() << ") before showing " << count << " tabs";
        const QJsonArray windows = session.windows();
        if (windows.isEmpty())
            return ::testing::AssertionFailure() << "Penwick runs but lists no window: it did not answer on the bus in time";
        return ::testing::AssertionFailure() << "Penwick lists, instead of one window with " << count
                                             << " tabs: " << QJsonDocument(windows).toJson(QJsonDocument::Compact).toStdString();
    }
    // Keys for the window, given the focus first: the window may have been replaced meanwhile.
    void press(QProcess& process, const QStringList& keys)
    {
        ASSERT_FALSE(session.focusWindowOf(process).isEmpty());
        session.xdotool(QStringList { QStringLiteral("key"), QStringLiteral("--clearmodifiers") } + keys);
    }
    void type(QProcess& process, const QString& text)
    {
        ASSERT_FALSE(session.focusWindowOf(process).isEmpty());
        session.xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text });
    }
    // Brings the tab at `index` to the front with the next-tab key.
    // One Ctrl+PageDown at a time, each waited for: on a loaded machine a switch can take longer
    // than any fixed pause, and a key pressed again meanwhile went past the tab.
    bool bringToFront(QProcess& process, int index)
    {
        const auto front = [&] {
            const auto list = tabs();
            for (int i = 0; i < list.size(); ++i) {
                if (list.value(i).second)
                    return i;
            }
            return -1;
        };
        for (int pressed = 0; pressed < 6; ++pressed) {
            const int before = front();
            if (before == index)
                return true;
            press(process, { QStringLiteral("ctrl+Next") });
            if (!test::waitUntil([&] { return front() != before; }, 120000))
                return false;
        }
        return front() == index;
    }
    // The text of the front tab's editor, copied as a person copies it.
    QString frontText(QProcess& process, const QString& expected)
    {
        QString text;
        test::waitUntil([&] {
            press(process, { QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c") });
            return test::waitUntil([&] { return (text = QGuiApplication::clipboard()->text()) == expected; }, 2000);
        }, 120000);
        return text;
    }
    // Whether the tab at `index` shows an edited document.
    bool edited(int index)
    {
        const QJsonArray windows = session.windows();
        const QJsonArray documents = windows.isEmpty() ? QJsonArray() : windows.first().toObject().value(QStringLiteral("documents")).toArray();
        return documents.at(index).toObject().value(QStringLiteral("edited")).toBool();
    }
    // A scratch note "Groceries" holding "Milk", stored in the session's database.
    ScratchDocument storeNote()
    {
        ScratchDocument note;
        note.setId(makeRecordId());
        note.setTitle(QStringLiteral("Groceries"));
        note.setContent(QStringLiteral("Milk"));
        note.setCreatedDate(QDateTime::currentDateTimeUtc().addSecs(-3600));
        note.setUpdatedDate(note.createdDate());
        EXPECT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(note); }));
        return note;
    }
    static QString urlOf(const QString& path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }
    QStringList stored() const { return settings().stringArrayForKey(Prefs::SESSION_RESTORE_DOCS); }
    QStringList copies() const
    {
        QStringList paths;
        const QDir folder(dataFolder() + QStringLiteral("/.temp"));
        for (const QString& name : folder.entryList({ QStringLiteral("*.pwtemp") }, QDir::Files))
            paths << folder.filePath(name);
        return paths;
    }

    // Starts Penwick on a session of the one file (its output to `output`), and types `typed` at
    // the end of it; whether the tab was still edited once every key had arrived.
    bool startTypingAtTheEndOf(const QString& file, const QString& typed, const QString& output, std::unique_ptr<QProcess>& penwick)
    {
        settings().setValue(Prefs::SESSION_RESTORE_DOCS, QStringList { urlOf(file) });
        penwick = session.start({}, {}, {}, output);
        EXPECT_FALSE(session.focusWindowOf(*penwick).isEmpty());
        EXPECT_TRUE(showsTabs(*penwick, 1));
        press(*penwick, { QStringLiteral("ctrl+End") });
        type(*penwick, typed);
        const QString expected = QString::fromUtf8(test::readBytes(file)) + typed;
        EXPECT_EQ(frontText(*penwick, expected), expected);
        return edited(0);
    }

    test::PenwickSession session;
};

} // namespace

TEST_F(Crash, TextTypedBeforeTheTimerFiredSurvivesAKillWithTheSession)
{
    const QString file = session.home() + QStringLiteral("/plan.md");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("# Plan\n");
    }
    ScratchDocument note;
    note.setId(makeRecordId());
    note.setTitle(QStringLiteral("Groceries"));
    note.setContent(QStringLiteral("Milk"));
    note.setCreatedDate(QDateTime::currentDateTimeUtc().addSecs(-3600));
    note.setUpdatedDate(note.createdDate());
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(note); }));
    settings().setValue(Prefs::SESSION_RESTORE_DOCS,
        QStringList { QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded), note.makePathURLAndTitle().first->toString(QUrl::FullyEncoded) });

    QProcess& penwick = start();
    ASSERT_FALSE(session.focusWindowOf(penwick).isEmpty());
    ASSERT_TRUE(showsTabs(penwick, 2)) << "the stored session reopens";
    ASSERT_EQ(tabs().value(0).first, QStringLiteral("plan.md"));
    ASSERT_EQ(tabs().value(1).first, QStringLiteral("Groceries"));

    // Typing into the note, then into a new untitled document.
    ASSERT_TRUE(bringToFront(penwick, 1));
    press(penwick, { QStringLiteral("ctrl+End") });
    type(penwick, QStringLiteral(" and eggs"));
    press(penwick, { QStringLiteral("ctrl+n") });
    ASSERT_TRUE(test::waitUntil([&] { return tabs().size() == 3 && tabs().value(2).second; }, 120000)) << "a new untitled tab in front";
    type(penwick, QStringLiteral("Draft words"));

    // One firing of the save timer: the copy on disk, the note in the database, the session
    // listing all three tabs.
    QString copy;
    ASSERT_TRUE(test::waitUntil([&] {
        const QStringList found = copies();
        copy = found.value(0);
        return found.size() == 1 && test::readBytes(copy) == "Draft words";
    }, 120000)) << "copies: " << copies().join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(test::waitUntil([&] {
        const auto stored = Realm::objectForPrimaryKey<ScratchDocument>(note.id());
        return stored && stored->content() == QStringLiteral("Milk and eggs");
    }, 120000)) << "the note in the database";
    ASSERT_TRUE(test::waitUntil([&] { return settings().stringArrayForKey(Prefs::SESSION_RESTORE_DOCS).size() == 3; }, 120000))
        << "stored: " << settings().stringArrayForKey(Prefs::SESSION_RESTORE_DOCS).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(settings().stringArrayForKey(Prefs::SESSION_RESTORE_DOCS).value(2), QUrl::fromLocalFile(copy).toString(QUrl::FullyEncoded));

    penwick.kill(); // SIGKILL: nothing runs on the way out
    ASSERT_TRUE(test::hasEnded(penwick));
    EXPECT_EQ(penwick.exitStatus(), QProcess::CrashExit);

    QProcess& again = start();
    ASSERT_FALSE(session.focusWindowOf(again).isEmpty());
    ASSERT_TRUE(showsTabs(again, 3))
        << "tabs now: " << QJsonDocument(session.windows()).toJson().toStdString();
    EXPECT_EQ(tabs().value(0).first, QStringLiteral("plan.md"));
    EXPECT_EQ(tabs().value(1).first, QStringLiteral("Groceries"));
    EXPECT_EQ(tabs().value(2).first, QStringLiteral("Untitled")) << "named after the last piece of its copy's name";

    const struct {
        int tab;
        QString text;
    } expected[] = { { 0, QStringLiteral("# Plan\n") }, { 1, QStringLiteral("Milk and eggs") }, { 2, QStringLiteral("Draft words") } };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.tab);
        ASSERT_TRUE(bringToFront(again, e.tab));
        EXPECT_EQ(frontText(again, e.text).toStdString(), e.text.toStdString());
    }
}

TEST_F(Crash, ARestoredUntitledDocumentIsInTheSessionAtOnceAndSurvivesASecondKill)
{
    QProcess& first = start();
    ASSERT_TRUE(showsTabs(first, 1));
    type(first, QStringLiteral("one"));
    ASSERT_TRUE(test::waitUntil([&] {
        return copies().size() == 1 && test::readBytes(copies().value(0)) == "one" && stored() == QStringList { urlOf(copies().value(0)) };
    }, 120000)) << "the timer wrote the copy and the session lists it";
    const QString firstCopy = copies().value(0);
    first.kill();
    ASSERT_TRUE(test::hasEnded(first));

    QProcess& second = start();
    ASSERT_FALSE(session.focusWindowOf(second).isEmpty()); // the window that becomes main restores
    ASSERT_TRUE(showsTabs(second, 1));
    // Restored: it goes on in its copy, on disk and in the session before any timer fires; no
    // second copy is left behind.
    QString listed;
    ASSERT_TRUE(test::waitUntil([&] {
        listed = QUrl(stored().value(0)).toLocalFile();
        return stored().size() == 1 && listed == firstCopy && test::readBytes(listed) == "one";
    }, 5000)) << "stored: " << stored().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(copies(), QStringList { firstCopy });
    press(second, { QStringLiteral("ctrl+End") });
    type(second, QStringLiteral(" two"));
    ASSERT_EQ(frontText(second, QStringLiteral("one two")), QStringLiteral("one two"));
    ASSERT_TRUE(test::waitUntil([&] { return stored() == QStringList { urlOf(listed) } && test::readBytes(listed) == "one two"; }, 120000))
        << "the timer writes the restored document's copy";
    second.kill();
    ASSERT_TRUE(test::hasEnded(second));

    QProcess& third = start();
    ASSERT_FALSE(session.focusWindowOf(third).isEmpty());
    ASSERT_TRUE(showsTabs(third, 1)) << "the tab came back a second time";
    EXPECT_EQ(tabs().value(0).first, QStringLiteral("Untitled"));
    EXPECT_EQ(frontText(third, QStringLiteral("one two")).toStdString(), "one two");
    EXPECT_EQ(copies(), QStringList { firstCopy }) << "one copy however often it is restored";
}

// Ended by a signal (a shutdown, a closed terminal) a moment after typing: the file holds what
// was typed, the untitled document's copy and the note's record too, and the session lists all.
TEST_F(Crash, ATerminationSignalKeepsTheTypingInAFileAnUntitledDocumentAndANote)
{
    const struct {
        const char* name;
        int signal;
    } endings[] = { { "SIGTERM", SIGTERM }, { "SIGHUP", SIGHUP } };
    for (const auto& s : endings) {
        SCOPED_TRACE(s.name);
        QDir(dataFolder() + QStringLiteral("/.temp")).removeRecursively();
        const QString file = session.home() + QStringLiteral("/plan.md");
        {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write("# Plan\n");
        }
        const ScratchDocument note = storeNote();
        const QString noteURL = note.makePathURLAndTitle().first->toString(QUrl::FullyEncoded);
        settings().setValue(Prefs::SESSION_RESTORE_DOCS, QStringList { urlOf(file), noteURL });

        const QString output = session.home() + QStringLiteral("/output-") + QString::fromLatin1(s.name);
        std::unique_ptr<QProcess> penwick = session.start({}, {}, {}, output);
        ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
        ASSERT_TRUE(showsTabs(*penwick, 2));

        // A new document, typed into until the timer fires once: the next firing is ten seconds
        // away, time enough for what follows to reach no timer.
        press(*penwick, { QStringLiteral("ctrl+n") });
        ASSERT_TRUE(test::waitUntil([&] { return tabs().size() == 3 && tabs().value(2).second; }, 120000));
        type(*penwick, QStringLiteral("D"));
        ASSERT_TRUE(test::waitUntil([&] { return !copies().isEmpty(); }, 120000));
        QElapsedTimer sinceFiring;
        sinceFiring.start();

        type(*penwick, QStringLiteral("raft"));
        ASSERT_TRUE(bringToFront(*penwick, 0));
        press(*penwick, { QStringLiteral("ctrl+End") });
        type(*penwick, QStringLiteral("more"));
        // The note last: leaving a note's tab writes it.
        ASSERT_TRUE(bringToFront(*penwick, 1));
        press(*penwick, { QStringLiteral("ctrl+End") });
        type(*penwick, QStringLiteral(" and eggs"));
        // Every key has arrived once the copied text shows the last ones.
        ASSERT_EQ(frontText(*penwick, QStringLiteral("Milk and eggs")), QStringLiteral("Milk and eggs"));
        // Nothing of the file's or the draft's typing is on disk yet: what is there after the
        // signal was written by its handler. (The note may be: Penwick writes notes whenever it
        // goes to the background, which a busy X server can make happen.) On a machine so busy
        // that the typing took longer than the timer's period, the timer may have written them
        // too; what the signal leaves is checked all the same.
        const bool fileAndDraftEdited = edited(0) && edited(2);
        const QByteArray fileBefore = test::readBytes(file);
        const QStringList copiesBefore = copies();
        const QByteArray draftBefore = copiesBefore.size() == 1 ? test::readBytes(copiesBefore.value(0)) : QByteArray();
        if (sinceFiring.elapsed() < 9000) {
            EXPECT_TRUE(fileAndDraftEdited);
            EXPECT_EQ(fileBefore, "# Plan\n");
            EXPECT_EQ(copiesBefore.size(), 1);
            EXPECT_EQ(draftBefore, "D");
        } else {
            std::cout << s.name << ": the typing outlasted the timer's period; only what the signal leaves is checked\n";
        }

        ::kill(pid_t(penwick->processId()), s.signal);
        ASSERT_TRUE(test::hasEnded(*penwick));
        EXPECT_EQ(penwick->exitStatus(), QProcess::NormalExit);

        EXPECT_EQ(test::readBytes(file), "# Plan\nmore");
        const auto record = Realm::objectForPrimaryKey<ScratchDocument>(note.id());
        ASSERT_TRUE(record);
        EXPECT_EQ(record->content(), QStringLiteral("Milk and eggs"));
        ASSERT_EQ(copies().size(), 1);
        EXPECT_EQ(test::readBytes(copies().value(0)), "Draft");
        EXPECT_EQ(stored(), (QStringList { urlOf(file), noteURL, urlOf(copies().value(0)) }));
    }
}

// Another program renames the open file: the tab follows it, and Ctrl+S writes the new name;
// the old name is not made again.
TEST_F(Crash, AFileRenamedByAnotherProgramIsSavedUnderItsNewName)
{
    const QString folder = session.home() + QStringLiteral("/DIR");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/openme.md");
    const QString moved = folder + QStringLiteral("/moved.md");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("# Open\n");
    }
    settings().setValue(Prefs::SESSION_RESTORE_DOCS, QStringList { urlOf(file) });
    QProcess& penwick = start();
    ASSERT_FALSE(session.focusWindowOf(penwick).isEmpty());
    ASSERT_TRUE(showsTabs(penwick, 1));

    ASSERT_EQ(std::rename(QFile::encodeName(file).constData(), QFile::encodeName(moved).constData()), 0);
    ASSERT_TRUE(test::waitUntil([&] { return tabs().value(0).first == QStringLiteral("moved.md"); }, 120000))
        << "tabs now: " << QJsonDocument(session.windows()).toJson().toStdString();

    press(penwick, { QStringLiteral("ctrl+End") });
    type(penwick, QStringLiteral("more"));
    ASSERT_EQ(frontText(penwick, QStringLiteral("# Open\nmore")), QStringLiteral("# Open\nmore"));
    press(penwick, { QStringLiteral("ctrl+s") });
    EXPECT_TRUE(test::waitUntil([&] { return test::readBytes(moved) == "# Open\nmore"; }, 120000)) << test::readBytes(moved).toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

// Another program moves the open file away while it holds unsaved typing, and Penwick is ended
// by a signal: the typing comes back with the next start, in a tab of the file's name, and the
// file is not made again where it was.
TEST_F(Crash, TypingForAFileMovedAwayComesBackAfterATerminationSignalAndTheOldPathStaysAbsent)
{
    const QString file = session.home() + QStringLiteral("/victim.md");
    const QString away = session.home() + QStringLiteral("/away");
    ASSERT_TRUE(QDir().mkpath(away));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("# Victim\n");
    }
    const QString output = session.home() + QStringLiteral("/output-moved-away");
    std::unique_ptr<QProcess> penwick;
    const bool editedBefore = startTypingAtTheEndOf(file, QStringLiteral("typed"), output, penwick);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(std::rename(QFile::encodeName(file).constData(), QFile::encodeName(away + QStringLiteral("/victim.md")).constData()), 0);
    ::kill(pid_t(penwick->processId()), SIGTERM);
    ASSERT_TRUE(test::hasEnded(*penwick));
    EXPECT_FALSE(QFile::exists(file)) << "made again at its old path";
    if (!editedBefore || test::readBytes(away + QStringLiteral("/victim.md")) != "# Victim\n") {
        std::cout << "the save timer wrote the typing before the move; only the old path is checked\n";
        return;
    }
    ASSERT_EQ(copies().size(), 1) << test::readBytes(output).toStdString();
    EXPECT_EQ(test::readBytes(copies().value(0)), "# Victim\ntyped");
    EXPECT_EQ(stored(), QStringList { urlOf(copies().value(0)) });

    QProcess& again = start();
    ASSERT_FALSE(session.focusWindowOf(again).isEmpty());
    ASSERT_TRUE(showsTabs(again, 1))
        << "tabs now: " << QJsonDocument(session.windows()).toJson().toStdString();
    EXPECT_EQ(tabs().value(0).first, QStringLiteral("victim.md"));
    EXPECT_EQ(frontText(again, QStringLiteral("# Victim\ntyped")).toStdString(), "# Victim\ntyped");
    EXPECT_FALSE(QFile::exists(file));
}

// The record of a note open in a tab is deleted by another program: the tab says so at once, what
// is typed in it afterwards is kept at a termination signal as a draft of the note's name, and
// comes back with the next start; the deletion stands.
TEST_F(Crash, TypingInTheTabOfADeletedNoteSurvivesATerminationSignal)
{
    const ScratchDocument note = storeNote();
    settings().setValue(Prefs::SESSION_RESTORE_DOCS, QStringList { note.makePathURLAndTitle().first->toString(QUrl::FullyEncoded) });
    const QString output = session.home() + QStringLiteral("/output-deleted-note");
    std::unique_ptr<QProcess> penwick = session.start({}, {}, {}, output);
    ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
    ASSERT_TRUE(showsTabs(*penwick, 1));
    ASSERT_EQ(tabs().value(0).first, QStringLiteral("Groceries"));

    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.removeObject<ScratchDocument>(note.id()); }));
    const auto problem = [&] {
        const QJsonArray windows = session.windows();
        const QJsonArray documents = windows.isEmpty() ? QJsonArray() : windows.first().toObject().value(QStringLiteral("documents")).toArray();
        return documents.at(0).toObject().value(QStringLiteral("saveProblem")).toString();
    };
    ASSERT_TRUE(test::waitUntil([&] { return problem().contains(QStringLiteral("was deleted")); }, 120000))
        << "the tab says: " << problem().toStdString();

    press(*penwick, { QStringLiteral("ctrl+End") });
    type(*penwick, QStringLiteral(" and eggs"));
    ASSERT_EQ(frontText(*penwick, QStringLiteral("Milk and eggs")), QStringLiteral("Milk and eggs"));
    ::kill(pid_t(penwick->processId()), SIGTERM);
    ASSERT_TRUE(test::hasEnded(*penwick));
    EXPECT_EQ(penwick->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(penwick->exitCode(), 0) << test::readBytes(output).toStdString();
    ASSERT_EQ(copies().size(), 1) << test::readBytes(output).toStdString();
    EXPECT_EQ(test::readBytes(copies().value(0)), "Milk and eggs");
    EXPECT_EQ(stored(), QStringList { urlOf(copies().value(0)) });
    EXPECT_FALSE(Realm::objectForPrimaryKey<ScratchDocument>(note.id())) << "the note was made again";

    QProcess& again = start();
    ASSERT_FALSE(session.focusWindowOf(again).isEmpty());
    ASSERT_TRUE(showsTabs(again, 1));
    EXPECT_EQ(tabs().value(0).first, QStringLiteral("Groceries"));
    EXPECT_EQ(frontText(again, QStringLiteral("Milk and eggs")).toStdString(), "Milk and eggs");
}

// Penwick is ended by a signal while a named document's typing can be written neither to its file
// nor to the drafts folder or the cache, and the settings cannot be rewritten (as on a full home):
// the typing is kept in the runtime folder, and the next start, with room again, shows it in its
// tab and takes the draft back to the drafts folder.
TEST_F(Crash, TypingKeptAtATerminationWhenTheSettingsCannotBeWrittenComesBackInItsTab)
{
    const QString docs = session.home() + QStringLiteral("/docs");
    ASSERT_TRUE(QDir().mkpath(docs));
    const QString file = docs + QStringLiteral("/named.md");
    test::writeBytes(file, "# Named\n");
    const QString output = session.home() + QStringLiteral("/output-full-home");
    std::unique_ptr<QProcess> penwick;
    const bool editedBefore = startTypingAtTheEndOf(file, QStringLiteral("later"), output, penwick);
    ASSERT_FALSE(HasFailure());

    // Each place but the runtime folder lies under a plain file now.
    const QString settingsFolder = QFileInfo(session.settingsPath()).absolutePath();
    const QStringList blocked = { docs, settingsFolder, dataFolder() + QStringLiteral("/.temp"),
        session.home() + QStringLiteral("/xdg_cache_home/Penwick/.temp") };
    for (const QString& place : blocked) {
        QDir().mkpath(place);
        ASSERT_TRUE(QDir().rename(place, place + QStringLiteral(".away"))) << place.toStdString();
        test::writeBytes(place, "in the way");
    }
    ::kill(pid_t(penwick->processId()), SIGTERM);
    ASSERT_TRUE(test::hasEnded(*penwick));
    EXPECT_EQ(penwick->exitCode(), 0) << test::readBytes(output).toStdString();
    for (const QString& place : blocked) {
        ASSERT_TRUE(QFile::remove(place));
        ASSERT_TRUE(QDir().rename(place + QStringLiteral(".away"), place));
    }
    if (!editedBefore || test::readBytes(file) != "# Named\n") {
        std::cout << "the save timer wrote the typing before the places were blocked; nothing more to check\n";
        return;
    }
    EXPECT_EQ(stored(), QStringList { urlOf(file) }) << "the settings hold the older session";

    QProcess& again = start();
    ASSERT_FALSE(session.focusWindowOf(again).isEmpty());
    ASSERT_TRUE(showsTabs(again, 1)) << test::readBytes(output).toStdString();
    EXPECT_EQ(tabs().value(0).first, QStringLiteral("named.md"));
    EXPECT_EQ(frontText(again, QStringLiteral("# Named\nlater")).toStdString(), "# Named\nlater");
    EXPECT_TRUE(test::waitUntil([&] { return copies().size() == 1 && stored() == QStringList { urlOf(copies().value(0)) }; }, 120000))
        << "the draft is back in the drafts folder and listed: " << stored().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(test::readBytes(copies().value(0)), "# Named\nlater");
    EXPECT_TRUE(QDir(session.home() + QStringLiteral("/runtime/Penwick/.temp")).entryList(QDir::Files).isEmpty());
}
