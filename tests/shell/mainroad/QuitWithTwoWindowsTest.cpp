// Quitting the real program with two windows, one of them holding an untitled draft: Penwick
// ends cleanly every time and the next launch has every window back. Each round is a session of
// its own; a fault in the teardown need not show in every round, so there are several.
#include "PenwickProcess.h"

#include "TestSupport.h"
#include "XvfbServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

using namespace penwick;

namespace {

constexpr int kRounds = 3;

class QuitWithTwoWindows : public ::testing::Test {
protected:
    void SetUp() override { PENWICK_REQUIRE_XVFB(); }

    // Each window's tabs, the windows in a fixed order: which one comes back first is not the point.
    static QList<QStringList> sorted(QList<QStringList> tabs)
    {
        std::sort(tabs.begin(), tabs.end());
        return tabs;
    }
    static QString focusedTitle(test::PenwickSession& session)
    {
        return session.xdotool({ "getwindowname", session.xdotool({ "getwindowfocus" }) });
    }
    // Whether the tab named `name` shows an edited document.
    static bool edited(test::PenwickSession& session, const QString& name)
    {
        for (const QJsonValue& window : session.windows()) {
            for (const QJsonValue& document : window.toObject().value(QStringLiteral("documents")).toArray()) {
                if (document.toObject().value(QStringLiteral("name")).toString() == name)
                    return document.toObject().value(QStringLiteral("edited")).toBool();
            }
        }
        return false;
    }
    // The tabs of the window that does not show the a-files.
    static QStringList secondWindowTabs(test::PenwickSession& session)
    {
        for (const QStringList& tabs : session.tabNames()) {
            if (!tabs.contains(QStringLiteral("a1.md")))
                return tabs;
        }
        return {};
    }
};

} // namespace

TEST_F(QuitWithTwoWindows, PenwickEndsCleanlyAndBringsBothWindowsBack)
{
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        test::PenwickSession session;
        ASSERT_TRUE(session.isReady());
        for (const char* name : { "a1.md", "a2.md", "b1.md", "b2.md" })
            test::writeBytes(session.home() + QLatin1Char('/') + QLatin1String(name), QByteArray("# ") + name + "\n");

        QProcess& penwick = session.launch({ QStringLiteral("a1.md"), QStringLiteral("a2.md") });
        ASSERT_TRUE(test::waitUntil([&] { return session.tabNames() == QList<QStringList> { { "a1.md", "a2.md" } }; }, 60000));
        ASSERT_FALSE(session.focusWindowOf(penwick).isEmpty());

        // File > New Window: it comes up active, with an untitled document.
        session.xdotool({ "key", "--clearmodifiers", "ctrl+shift+n" });
        ASSERT_TRUE(test::waitUntil([&] {
            return session.windows().size() == 2 && focusedTitle(session).startsWith(QStringLiteral("Untitled"));
        }, 120000)) << QJsonDocument(session.windows()).toJson().toStdString();

        // A second start hands its files to the running Penwick: they open in the active window.
        std::unique_ptr<QProcess> second = session.start({ QStringLiteral("b1.md"), QStringLiteral("b2.md") });
        ASSERT_TRUE(test::hasEnded(*second, 60000));
        EXPECT_EQ(second->exitCode(), 0);
        ASSERT_TRUE(test::waitUntil([&] {
            const QStringList tabs = secondWindowTabs(session);
            return tabs.contains(QStringLiteral("b1.md")) && tabs.contains(QStringLiteral("b2.md"))
                && focusedTitle(session) == QStringLiteral("b2.md");
        }, 120000)) << QJsonDocument(session.windows()).toJson().toStdString();

        // There, a new untitled document with a line typed into it.
        const QStringList before = secondWindowTabs(session);
        session.xdotool({ "key", "--clearmodifiers", "ctrl+n" });
        QString draft;
        ASSERT_TRUE(test::waitUntil([&] {
            for (const QString& name : secondWindowTabs(session)) {
                if (!before.contains(name) && name.startsWith(QStringLiteral("Untitled")))
                    draft = name;
            }
            return !draft.isEmpty() && focusedTitle(session) == draft;
        }, 120000)) << QJsonDocument(session.windows()).toJson().toStdString();
        session.xdotool({ "type", "--delay", "30", "a line of draft" });
        ASSERT_TRUE(test::waitUntil([&] { return edited(session, draft); }, 120000)) << "the draft took the typing";
        // The save timer has made the draft's temporary copy, which the session lists.
        ASSERT_TRUE(test::waitUntil([&] { return test::readBytes(session.settingsPath()).contains(".pwtemp"); }, 120000));
        // What the session keeps: every file and the draft (the new window's own untitled
        // document, never typed into, has no copy and is not kept).
        QList<QStringList> windows;
        for (QStringList tabs : session.tabNames()) {
            tabs.removeIf([&](const QString& name) { return name.startsWith(QStringLiteral("Untitled")) && name != draft; });
            windows.append(tabs);
        }
        windows = sorted(windows);

        // Quit from the draft's window.
        session.xdotool({ "key", "--clearmodifiers", "ctrl+q" });
        ASSERT_TRUE(test::hasEnded(penwick, 60000)) << "Penwick still runs after the quit";
        EXPECT_EQ(penwick.exitStatus(), QProcess::NormalExit) << "quitting with two windows crashed";
        EXPECT_EQ(penwick.exitCode(), 0);
        if (penwick.exitStatus() != QProcess::NormalExit || penwick.exitCode() != 0)
            return;
        // A launch more for each round would add little: the last round's session is checked.
        if (round < kRounds)
            continue;

        // The next launch has both windows back, each with its documents.
        QProcess& again = session.launch({});
        ASSERT_FALSE(session.focusWindowOf(again).isEmpty());
        EXPECT_TRUE(test::waitUntil([&] { return sorted(session.tabNames()) == windows; }, 60000))
            << "every window's documents come back; now: " << QJsonDocument(session.windows()).toJson().toStdString();
        again.terminate();
        ASSERT_TRUE(test::hasEnded(again));
        EXPECT_EQ(again.exitCode(), 0);
    }
}
