// Several windows with the real program: every window's documents come back after a quit.
#include "PenwickProcess.h"

#include "TestSupport.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

using namespace penwick;

namespace {

class SeveralWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        PENWICK_REQUIRE_XVFB();
        ASSERT_TRUE(session.isReady());
    }
    // Each window's tabs, the windows in a fixed order: which one comes back first is not the point.
    QList<QStringList> windowsTabs()
    {
        QList<QStringList> tabs = session.tabNames();
        std::sort(tabs.begin(), tabs.end());
        return tabs;
    }
    // Gives the keyboard focus to the process's visible window whose title starts with `title`.
    bool focusWindowTitled(const QProcess& process, const QString& title)
    {
        return test::waitUntil([&] {
            const QString window = session.xdotool({ "search", "--onlyvisible", "--pid", QString::number(process.processId()),
                                                       "--name", QStringLiteral("^%1").arg(QRegularExpression::escape(title)) })
                                       .section(QLatin1Char('\n'), 0, 0);
            if (window.isEmpty())
                return false;
            session.xdotool({ "windowfocus", window });
            return session.xdotool({ "getwindowfocus" }) == window;
        }, 60000);
    }
    // The process's alerts: small windows titled with the program's name.
    QStringList alertWindows(const QProcess& process)
    {
        QStringList found;
        for (const QString& window : session.xdotool({ "search", "--onlyvisible", "--pid", QString::number(process.processId()), "--name", "^Penwick$" })
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (session.geometryOf(window).width() < 600 && session.xdotool({ "getwindowname", window }) == QStringLiteral("Penwick"))
                found << window;
        }
        return found;
    }
    // Whether the tab named `name` shows an edited document.
    bool edited(const QString& name)
    {
        for (const QJsonValue& window : session.windows()) {
            for (const QJsonValue& document : window.toObject().value(QStringLiteral("documents")).toArray()) {
                if (document.toObject().value(QStringLiteral("name")).toString() == name)
                    return document.toObject().value(QStringLiteral("edited")).toBool();
            }
        }
        return false;
    }

    test::PenwickSession session;
};

} // namespace

TEST_F(SeveralWindows, QuittingWithTwoWindowsBringsBothBackEachInItsWindow)
{
    test::writeBytes(session.home() + QStringLiteral("/a.md"), "# A\n");
    QProcess& first = session.launch({ QStringLiteral("a.md") });
    ASSERT_TRUE(test::waitUntil([&] { return session.tabNames() == QList<QStringList> { { "a.md" } }; }, 60000));
    ASSERT_FALSE(session.focusWindowOf(first).isEmpty());

    // A second window with an untitled draft typed into it.
    session.xdotool({ "key", "--clearmodifiers", "ctrl+shift+n" });
    ASSERT_TRUE(test::waitUntil([&] { return session.windows().size() == 2; }, 120000));
    QString secondTitle;
    ASSERT_TRUE(test::waitUntil([&] {
        for (const QJsonValue& window : session.windows()) {
            const QJsonObject record = window.toObject();
            if (record.value(QStringLiteral("title")).toString() != QStringLiteral("a.md") && !record.value(QStringLiteral("documents")).toArray().isEmpty())
                secondTitle = record.value(QStringLiteral("title")).toString();
        }
        return !secondTitle.isEmpty();
    }, 120000)) << QJsonDocument(session.windows()).toJson().toStdString();
    // The new window has the keyboard, as it has for a person.
    ASSERT_TRUE(test::waitUntil([&] {
        return session.xdotool({ "getwindowname", session.xdotool({ "getwindowfocus" }) }) == secondTitle;
    }, 120000));
    session.xdotool({ "type", "--delay", "30", "draft text" });
    QList<QStringList> before = { { "a.md" }, { secondTitle } };
    std::sort(before.begin(), before.end());
    ASSERT_TRUE(test::waitUntil([&] { return edited(secondTitle); }, 120000)) << "the draft took the typing";
    // The draft has its copy once the timer saved it.
    ASSERT_TRUE(test::waitUntil([&] { return test::readBytes(session.settingsPath()).contains(".pwtemp"); }, 120000)) << QJsonDocument(session.windows()).toJson().toStdString() << test::readBytes(session.home() + "/a.md").toStdString();

    // Quit from the first window.
    ASSERT_TRUE(focusWindowTitled(first, QStringLiteral("a.md")));
    session.xdotool({ "key", "--clearmodifiers", "ctrl+q" });
    ASSERT_TRUE(test::hasEnded(first));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << "quitting with two windows crashed";
    EXPECT_EQ(first.exitCode(), 0);

    QProcess& again = session.launch({});
    ASSERT_FALSE(session.focusWindowOf(again).isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return windowsTabs() == before; }, 60000))
        << "every window's documents come back; now: " << QJsonDocument(session.windows()).toJson().toStdString();
    again.terminate();
    ASSERT_TRUE(test::hasEnded(again));
    EXPECT_EQ(again.exitCode(), 0);
}

TEST_F(SeveralWindows, AnErrorAboutAHandedOverFileIsDismissedAndTheTypingStays)
{
    QProcess& first = session.launch({});
    ASSERT_FALSE(session.focusWindowOf(first).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return session.tabNames().value(0).size() == 1; }, 60000));
    session.xdotool({ "type", "--delay", "30", "typed before" });
    ASSERT_TRUE(test::waitUntil([&] { return edited(QStringLiteral("Untitled")); }, 120000));

    QProcess& second = session.launch({ QStringLiteral("/nonexistent-file.md") });
    ASSERT_TRUE(test::hasEnded(second));
    EXPECT_EQ(second.exitCode(), 0);
    // The alert says why; Return dismisses it, as a person does.
    const QString pid = QString::number(first.processId());
    const auto alerts = [&] { return alertWindows(first); };
    QString alert;
    ASSERT_TRUE(test::waitUntil([&] { return !(alert = alerts().value(0)).isEmpty(); }, 60000)) << "no alert showed";
    ASSERT_TRUE(test::waitUntil([&] {
        session.xdotool({ "windowfocus", alert });
        return session.xdotool({ "getwindowfocus" }) == alert;
    }, 20000));
    session.xdotool({ "key", "Return" });
    ASSERT_TRUE(test::waitUntil([&] { return !alerts().contains(alert) || first.state() != QProcess::Running; }, 120000))
        << "visible: " << session.xdotool({ "search", "--onlyvisible", "--pid", pid, "--name", "." }).toStdString()
        << " names: " << session.xdotool({ "getwindowname", alert }).toStdString();

    // Still running, still answering, the typing still there.
    EXPECT_EQ(first.state(), QProcess::Running) << "exit " << first.exitCode();
    ASSERT_TRUE(test::waitUntil([&] { return session.windows().size() == 1; }, 120000));
    EXPECT_TRUE(edited(QStringLiteral("Untitled")));
    first.terminate();
    ASSERT_TRUE(test::hasEnded(first));
    EXPECT_EQ(first.exitCode(), 0);
}

// Another program writes the file while the person types: the timed save that finds it neither
// overwrites it nor asks a question that the next key would answer; every key lands in the text
// and the window says why the changes are not on disk.
TEST_F(SeveralWindows, TypingThroughAnOutsideChangeAnswersNothingAndLosesNoKey)
{
    const QString path = session.home() + QStringLiteral("/o.md");
    test::writeBytes(path, "start\n");
    QProcess& penwick = session.launch({ QStringLiteral("o.md") });
    ASSERT_FALSE(session.focusWindowOf(penwick).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return session.tabNames() == QList<QStringList> { { "o.md" } }; }, 60000));
    session.xdotool({ "key", "--clearmodifiers", "ctrl+End" });
    session.xdotool({ "type", "--delay", "30", "abc " });
    ASSERT_TRUE(test::waitUntil([&] { return test::readBytes(path) == "start\nabc "; }, 120000)) << "the timer saved";

    // Edited again before the other program writes: its version is not simply reloaded.
    session.xdotool({ "type", "--delay", "30", "e " });
    ASSERT_TRUE(test::waitUntil([&] { return edited(QStringLiteral("o.md")); }, 120000));
    test::writeBytes(path, "theirs\n");
    const auto problem = [&] {
        const QJsonArray windows = session.windows();
        const QJsonArray documents = windows.isEmpty() ? QJsonArray() : windows.first().toObject().value(QStringLiteral("documents")).toArray();
        return documents.isEmpty() ? QString() : documents.first().toObject().value(QStringLiteral("saveProblem")).toString();
    };
    // Typing goes on, a word at a time, until the timer has found the change.
    QString typed = QStringLiteral("abc e ");
    const bool found = test::waitUntil([&] {
        session.xdotool({ "type", "--delay", "30", "w " });
        typed += QStringLiteral("w ");
        return !problem().isEmpty();
    }, 40000);
    ASSERT_TRUE(found) << "the window never said the file changed";
    session.xdotool({ "type", "--delay", "30", "d " });
    typed += QStringLiteral("d ");

    EXPECT_TRUE(alertWindows(penwick).isEmpty()) << "no question";
    EXPECT_EQ(test::readBytes(path), QByteArray("theirs\n")) << "the other version stays";
    EXPECT_TRUE(problem().contains(QStringLiteral("changed by another application"))) << problem().toStdString();
    // Every key is in the text.
    QString text;
    EXPECT_TRUE(test::waitUntil([&] {
        session.xdotool({ "key", "--clearmodifiers", "ctrl+a", "ctrl+c" });
        return test::waitUntil([&] { return (text = QGuiApplication::clipboard()->text()) == QStringLiteral("start\n") + typed; }, 2000);
    }, 120000)) << "text: " << text.toStdString() << " typed: " << typed.toStdString();
    penwick.kill();
    test::hasEnded(penwick);
}

// Under a file-size limit a save that cannot be written whole fails with its error, shown in the
// window, instead of the limit's signal ending Penwick with the typing.
TEST_F(SeveralWindows, ASaveBeyondTheFileSizeLimitIsReportedAndPenwickGoesOn)
{
    const QString path = session.home() + QStringLiteral("/big.md");
    test::writeBytes(path, QByteArray(60 * 1024, 'x') + "\n");
    const QByteArray before = test::readBytes(path);
    std::unique_ptr<QProcess> penwick = session.start(
        { QStringLiteral("-c"), QStringLiteral("ulimit -f 50; exec \"$0\" big.md"), QStringLiteral(PENWICK_PROGRAM) }, {}, QStringLiteral("/bin/sh"));
    ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return session.tabNames() == QList<QStringList> { { "big.md" } }; }, 60000));
    session.xdotool({ "key", "--clearmodifiers", "ctrl+End" });
    session.xdotool({ "type", "--delay", "30", "more" });
    const auto problem = [&] {
        const QJsonArray windows = session.windows();
        const QJsonArray documents = windows.isEmpty() ? QJsonArray() : windows.first().toObject().value(QStringLiteral("documents")).toArray();
        return documents.isEmpty() ? QString() : documents.first().toObject().value(QStringLiteral("saveProblem")).toString();
    };
    ASSERT_TRUE(test::waitUntil([&] { return penwick->state() != QProcess::Running || !problem().isEmpty(); }, 60000));
    ASSERT_EQ(penwick->state(), QProcess::Running) << "ended: exit " << penwick->exitCode();
    EXPECT_TRUE(problem().contains(QStringLiteral("big.md"))) << problem().toStdString();
    EXPECT_EQ(test::readBytes(path), before) << "the file stays whole";
    penwick->kill();
    test::hasEnded(*penwick);
}
