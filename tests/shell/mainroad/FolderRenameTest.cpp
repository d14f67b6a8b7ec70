// The real program with a file whose folders another program renames after it was saved: the
// tab follows the file, the timer's saves go on writing it where it is now, and nothing is
// made again at the old path.
#include "PenwickProcess.h"

#include "TestSupport.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace penwick;

namespace {

void screenshot(const QString& name)
{
    QDir().mkpath(QStringLiteral(PENWICK_SCREENSHOT_DIR));
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(PENWICK_SCREENSHOT_DIR "/") + name);
}

class FolderRename : public ::testing::Test {
protected:
    void SetUp() override { PENWICK_REQUIRE_XVFB(); }
    // The path of the one document of the one window, as Penwick reports it.
    QString documentPath()
    {
        const QJsonArray windows = session->windows();
        const QJsonArray documents = windows.isEmpty() ? QJsonArray() : windows.first().toObject().value(QStringLiteral("documents")).toArray();
        return documents.size() == 1 ? documents.first().toObject().value(QStringLiteral("path")).toString() : QString();
    }
    QString windowTitle()
    {
        const QJsonArray windows = session->windows();
        return windows.isEmpty() ? QString() : windows.first().toObject().value(QStringLiteral("title")).toString();
    }
    // The save panels the program shows.
    QStringList savePanels(const QProcess& process)
    {
        QStringList panels;
        for (const QString& window : session->xdotool({ "search", "--onlyvisible", "--pid", QString::number(process.processId()) }).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (session->xdotool({ "getwindowname", window }) == QStringLiteral("Save"))
                panels << window;
        }
        return panels;
    }
    void type(const char* text) { session->xdotool({ "type", "--delay", "30", text }); }

    // A session of its own for each place: the last one's session does not come back.
    std::unique_ptr<test::PenwickSession> session;
};

} // namespace

// Saved with Ctrl+S, then the folder two levels above renamed; saved by the timer, then the
// file's own folder renamed: each time the tab follows without a question, and the text typed
// after the rename reaches the file at its new path. On the disk of the home folder and on a memory file system.
TEST_F(FolderRename, AFolderAboveRenamedAfterASaveIsFollowedAndWritten)
{
    std::unique_ptr<QTemporaryDir> memory;
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir() && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        memory = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/penwick-rename-XXXXXX"));
    struct Place {
        const char* name;
        QString base;
    };
    std::vector<Place> places { { "home folder", QString() } };
    if (memory && memory->isValid())
        places.push_back({ "memory file system", memory->path() });
    else
        std::fprintf(stderr, "No memory file system at /dev/shm: only the home folder's is tried\n");

    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        session = std::make_unique<test::PenwickSession>();
        ASSERT_TRUE(session->isReady());
        const QString base = place.base.isEmpty() ? session->home() + QStringLiteral("/work") : place.base;
        ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/pj/sub")));
        const QString first = base + QStringLiteral("/pj/sub/g.md");
        test::writeBytes(first, "old\n");

        QProcess& penwick = session->launch({ first });
        ASSERT_TRUE(test::waitUntil([&] { return documentPath() == first; }, 60000));
        ASSERT_FALSE(session->focusWindowOf(penwick).isEmpty());

        // Typed and saved by the person.
        type("A");
        session->xdotool({ "key", "--clearmodifiers", "ctrl+s" });
        ASSERT_TRUE(test::waitUntil([&] { return test::readBytes(first) == "Aold\n"; }, 60000)) << test::readBytes(first).toStdString();

        // Two levels above, then the file's own folder, each after a save.
        const QString second = base + QStringLiteral("/pj-moved/sub/g.md");
        const QString third = base + QStringLiteral("/pj-moved/sub2/g.md");
        const struct {
            const char* name;
            QString from;
            QString to;
            QString followedTo;
            const char* typed;
            QByteArray expected;
        } renames[] = {
            { "two levels above", base + QStringLiteral("/pj"), base + QStringLiteral("/pj-moved"), second, "B", "ABold\n" },
            { "its own folder", base + QStringLiteral("/pj-moved/sub"), base + QStringLiteral("/pj-moved/sub2"), third, "C", "ABCold\n" },
        };
        for (const auto& rename : renames) {
            SCOPED_TRACE(rename.name);
            ASSERT_EQ(std::rename(QFile::encodeName(rename.from).constData(), QFile::encodeName(rename.to).constData()), 0);
            type(rename.typed);
            // The timer writes the file where it is now; the window names it, not a deleted one.
            const bool written = test::waitUntil([&] { return test::readBytes(rename.followedTo) == rename.expected; }, 60000);
            screenshot(QStringLiteral("folder-rename-%1-%2.png").arg(place.base.isEmpty() ? 1 : 2).arg(rename.typed));
            EXPECT_TRUE(written) << "at the new path: " << test::readBytes(rename.followedTo).toStdString()
                                 << "; the tab's path: " << documentPath().toStdString() << "; title: " << windowTitle().toStdString();
            EXPECT_EQ(documentPath().toStdString(), rename.followedTo.toStdString());
            EXPECT_FALSE(windowTitle().contains(QStringLiteral("deleted"))) << windowTitle().toStdString();
            EXPECT_FALSE(QFileInfo::exists(first)) << "nothing is made at the old path";
            EXPECT_TRUE(savePanels(penwick).isEmpty()) << "no save panel asks where";
            // The timer's save just now is the save before the next rename.
            if (!written)
                break;
        }

        session->xdotool({ "key", "--clearmodifiers", "ctrl+q" });
        ASSERT_TRUE(test::hasEnded(penwick));
        EXPECT_EQ(penwick.exitCode(), 0);
        EXPECT_EQ(test::readBytes(third), QByteArray("ABCold\n"));
    }
}
