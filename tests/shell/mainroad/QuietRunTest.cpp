// An ordinary run of the real program says nothing on its terminal: no line for a timed copy, a
// followed rename, a missing style sheet or the page engine's set-up. Only real errors are
// written there.
#include "PenwickProcess.h"

#include "TestSupport.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>

using namespace penwick;

namespace {

// The documents of the first window, as the program lists them.
QJsonArray documentsOf(test::PenwickSession& session)
{
    const QJsonArray windows = session.windows();
    return windows.isEmpty() ? QJsonArray() : windows.first().toObject().value(QStringLiteral("documents")).toArray();
}

} // namespace

TEST(QuietRun, AnOrdinaryRunPrintsNothing)
{
    PENWICK_REQUIRE_XVFB();
    test::PenwickSession session;
    ASSERT_TRUE(session.isReady());
    const QString notes = session.home() + QStringLiteral("/notes.md");
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# Notes\n");
    }
    const QString output = session.home() + QStringLiteral("/output");
    const QString errors = session.home() + QStringLiteral("/errors");
    std::unique_ptr<QProcess> penwick = session.start({ notes }, {}, {}, output, errors);
    ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());

    // Typed into a new document until its timed copy is written.
    session.xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+n") });
    ASSERT_TRUE(test::waitUntil([&] { return documentsOf(session).size() == 2; }, 60000));
    ASSERT_FALSE(session.focusWindowOf(*penwick).isEmpty());
    session.xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("a draft") });
    const QString drafts = session.environment().value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/Penwick/.temp");
    ASSERT_TRUE(test::waitUntil([&] { return !QDir(drafts).entryList({ QStringLiteral("*.pwtemp") }, QDir::Files).isEmpty(); }, 120000))
        << "the timed copy was written";

    // The open file renamed by another program: the document follows it.
    const QString renamed = session.home() + QStringLiteral("/renamed.md");
    ASSERT_TRUE(QFile::rename(notes, renamed));
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto& document : documentsOf(session)) {
            if (document.toObject().value(QStringLiteral("path")).toString() == renamed)
                return true;
        }
        return false;
    }, 120000)) << "the rename was followed";

    ::kill(pid_t(penwick->processId()), SIGTERM);
    ASSERT_TRUE(test::hasEnded(*penwick));
    EXPECT_EQ(penwick->exitCode(), 0);
    const QByteArray said = test::readBytes(output);
    EXPECT_TRUE(said.isEmpty()) << said.constData();
    const QByteArray complained = test::readBytes(errors);
    EXPECT_FALSE(complained.contains("qt.webenginecontext")) << complained.constData();
    EXPECT_FALSE(complained.contains("Error")) << complained.constData();
}
