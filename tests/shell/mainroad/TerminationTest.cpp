// Penwick ends on a termination signal (a logout) even while a modal window runs at launch.
#include "PenwickProcess.h"

#include "TestSupport.h"
#include "XvfbServer.h"
#include "platform/UserDefaults.h"
#include "common/Prefs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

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
