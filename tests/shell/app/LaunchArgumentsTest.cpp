/*
 * Tests LaunchArguments in three ways. The first is parsing command-line words into absolute,
 * cleaned paths against a given folder, with a "clean" flag and options left out. The second is
 * the one-line JSON hand-over message that carries paths to a running copy and refuses any other
 * shape. The third is a file name that is not valid UTF-8, which must keep its exact bytes from
 * argv through parse and the hand-over.
 */
#include "shell/LaunchArguments.h"

#include "TestSupport.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace penwick;

TEST(LaunchArguments, PathsBecomeAbsoluteCleanIsAFlagAndOptionsAreSkipped)
{
    // The folder need not exist; paths are resolved against it as text.
    const QDir cwd(QStringLiteral("/home/ann/notes"));
    const struct {
        QStringList arguments;
        bool clean;
        QStringList paths;
    } cases[] = {
        { {}, false, {} },
        { { "a.md" }, false, { "/home/ann/notes/a.md" } },
        { { "../b.md", "/tmp/c.md", "sub/" }, false, { "/home/ann/b.md", "/tmp/c.md", "/home/ann/notes/sub" } },
        { { "clean" }, true, {} },
        { { "a.md", "clean", "--reverse", "-x" }, true, { "/home/ann/notes/a.md" } },
        { { "--", "-dash.md", "clean" }, false, { "/home/ann/notes/-dash.md", "/home/ann/notes/clean" } },
        { { "" }, false, {} },
    };
    // In the cases, "../b.md" resolves into the parent folder and "sub/" loses its slash. "clean"
    // sets the flag rather than naming a file, and words that start with a dash are skipped. After
    // "--", every word is a path, "clean" included, and an empty word gives nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const LaunchArguments parsed = LaunchArguments::parse(c.arguments, cwd);
        EXPECT_EQ(parsed.clean, c.clean);
        EXPECT_EQ(parsed.paths, c.paths);
    }
}

TEST(LaunchArguments, TheHandOverMessageCarriesThePathsAndRefusesAnythingElse)
{
    LaunchArguments launch;
    // A space, a non-ASCII letter and a newline must all survive, yet the message stays on one
    // line.
    launch.paths = { "/tmp/a b.md", "/tmp/ü\n.md" };
    const QByteArray message = launch.toMessage();
    EXPECT_FALSE(message.contains('\n')) << "one line on the socket";
    EXPECT_EQ(LaunchArguments::pathsFromMessage(message), launch.paths);

    EXPECT_EQ(LaunchArguments::pathsFromMessage("{\"open\":[]}"), QStringList());
    // Only absolute string entries are kept, so the number and the relative path are dropped.
    EXPECT_EQ(LaunchArguments::pathsFromMessage("{\"open\":[\"relative.md\", 3, \"/abs.md\"]}"), QStringList { "/abs.md" });
    // Anything that is not an object with an "open" array gives nullopt, not an empty list.
    for (const QByteArray& bad : { QByteArray("toggle"), QByteArray("{}"), QByteArray("[\"/a.md\"]"), QByteArray("{\"open\":\"/a.md\"}") })
        EXPECT_EQ(LaunchArguments::pathsFromMessage(bad), std::nullopt) << bad.constData();
}

// A file name that is not UTF-8 on the command line still names its own file, also after the
// hand-over to a running Penwick.
TEST(LaunchArguments, AFileNameThatIsNotUtf8NamesItsFileThroughTheHandOver)
{
    const QString folder = test::temporaryFolder();
    const QByteArray name = "caf\xe9.md";
    const QByteArray full = QFile::encodeName(folder) + '/' + name;
    {
        // The file is created with POSIX calls on the raw bytes, because a decoded QString might
        // not name it.
        const int fd = ::open(full.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // In UTF-8, "# café\n" is 8 bytes, since é takes two.
        ASSERT_EQ(::write(fd, "# café\n", 8), 8);
        ::close(fd);
    }
    QByteArray program = "Penwick";
    QByteArray argument = name;
    // The array is null-terminated like main's argv, and fromCommandLine gets a count of 2.
    char* argv[] = { program.data(), argument.data(), nullptr };
    const LaunchArguments launch = LaunchArguments::parse(LaunchArguments::fromCommandLine(2, argv), QDir(folder));
    ASSERT_EQ(launch.paths.size(), 1);
    // encodeFileName must give back the exact bytes that were on the command line.
    EXPECT_EQ(platform::encodeFileName(launch.paths.first()), full);
    const std::optional<QStringList> handedOver = LaunchArguments::pathsFromMessage(launch.toMessage());
    ASSERT_TRUE(handedOver && handedOver->size() == 1);
    EXPECT_EQ(platform::encodeFileName(handedOver->first()), full);
    EXPECT_TRUE(platform::pathExists(handedOver->first()));
    ::unlink(full.constData()); // Qt's own removal of the folder cannot name it
}
