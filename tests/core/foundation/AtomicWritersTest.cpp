// Every writer of settings and lists replaces its file whole or not at all: cut short by a full
// disk (a file-size limit here), it reports the failure and the old file stays as it was.
#include "BetweenCheckAndReplace.h"
#include "FileSizeLimit.h"
#include "TestSupport.h"
#include "Vendors/PWOrderedDictionary.h"
#include "platform/AtomicFileWriter.h"
#include "platform/DefaultApplications.h"
#include "platform/LoginItem.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace penwick;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

struct Writer {
    const char* name;
    // The file the writer replaces, under `home`.
    std::function<QString(const QString& home)> path;
    // Writes `text` in its own form; true when the writer reports success.
    std::function<bool(const QString& home, const QString& text)> write;
};

} // namespace

TEST(AtomicWriters, AWriteCutShortIsReportedAndLeavesTheOldFile)
{
    // 8000 bytes: more than the limit, less than a file device's buffer, where a buffered write
    // lost the short count in its final flush and committed a truncated file as complete.
    const QString longText(8000, QLatin1Char('x'));
    const QList<Writer> writers {
        { "settings",
            [](const QString& home) { return home + QStringLiteral("/Penwick.plist"); },
            [](const QString& home, const QString& text) {
                platform::UserDefaults settings(home + QStringLiteral("/Penwick.plist"));
                return settings.setValue(QStringLiteral("text"), text) && settings.lastError().isEmpty();
            } },
        { "ordered dictionary",
            [](const QString& home) { return home + QStringLiteral("/ordered.plist"); },
            [](const QString& home, const QString& text) {
                const PWOrderedDictionary dictionary({ PWObject(text) }, { PWObject(QStringLiteral("key")) });
                return dictionary.writeToFile(home + QStringLiteral("/ordered.plist"), true);
            } },
        { "autostart entry",
            [](const QString& home) { return home + QStringLiteral("/autostart/penwick-mini.desktop"); },
            [](const QString& home, const QString& text) {
                qputenv("XDG_CONFIG_HOME", home.toUtf8());
                return platform::LoginItem(QStringLiteral("penwick-mini.desktop"), text).setEnabled(true);
            } },
        { "default applications",
            [](const QString& home) { return home + QStringLiteral("/mimeapps.list"); },
            [](const QString& home, const QString& text) {
                qputenv("XDG_CONFIG_HOME", home.toUtf8());
                // With no xdg-mime to ask, the list is written directly.
                const platform::DefaultApplications applications(home + QStringLiteral("/no-xdg-mime"));
                return applications.setDefault(text + QStringLiteral(".desktop"), QStringLiteral("text/markdown")) == 0;
            } },
    };
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        const QString home = test::temporaryFolder();
        const QString path = writer.path(home);
        ASSERT_TRUE(writer.write(home, QStringLiteral("short")));
        const QByteArray old = readFile(path);
        bool reportedSuccess = true;
        {
            const test::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.isActive());
            reportedSuccess = writer.write(home, longText);
        }
        EXPECT_FALSE(reportedSuccess);
        EXPECT_EQ(readFile(path), old);
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList { QFileInfo(path).fileName() })
            << "no temporary file is left beside it";
        // Without the limit the same write goes through: the failure above was the limit's.
        EXPECT_TRUE(writer.write(home, longText));
        EXPECT_GE(readFile(path).size(), 8000);
    }
    qputenv("XDG_CONFIG_HOME", savedConfigHome);
}

TEST(AtomicWriters, ANameUpToTheLimitIsReplacedThroughALinkAndALongerOneIsRefusedWithItsCause)
{
    const QString folder = test::temporaryFolder();
    // Qt's save file would need 7 bytes more than the name for its temporary file.
    const QString longest = folder + QLatin1Char('/') + QString(253, QLatin1Char('n')) + QStringLiteral("é");
    ASSERT_EQ(QFile::encodeName(QFileInfo(longest).fileName()).size(), 255);
    ASSERT_FALSE(platform::writeFileAtomically(longest, "old"));
    EXPECT_EQ(readFile(longest), QByteArray("old"));
    // Through a link: the link stays, its file gets the bytes.
    const QString link = folder + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(longest, link));
    ASSERT_FALSE(platform::writeFileAtomically(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(longest), QByteArray("new"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2) << "nothing left beside them";

    const QString tooLong = folder + QLatin1Char('/') + QString(256, QLatin1Char('n'));
    const auto failure = platform::writeFileAtomically(tooLong, "text");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->systemError, ENAMETOOLONG);
    EXPECT_EQ(failure->reason, QStringLiteral("The file name is 256 bytes long; the file system allows at most 255."));
}

namespace {

// Another program's ways of writing a file: into the file itself, or a new file renamed over it.
void writeInPlace(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void writeByRename(const QString& path, const QByteArray& bytes)
{
    const QString theirs = path + QStringLiteral(".theirs");
    writeInPlace(theirs, bytes);
    ASSERT_EQ(::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(path).constData()), 0);
}

// The same length and the same modification time, to the nanosecond: only the bytes differ.
void writeInTheSameTick(const QString& path, const QByteArray& bytes)
{
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    ASSERT_EQ(info.st_size, bytes.size());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    const timespec times[2] = { { 0, UTIME_OMIT }, info.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

// A checked write looks at the file once more after it has replaced it: what another program
// wrote between the check and the replacement goes back in place, and the write reports the
// change, as if the check had seen it.
TEST(AtomicWriters, AWriteByAnotherProgramAfterTheCheckIsPutBackAndReported)
{
    const QByteArray old("the text both programs started from\n");
    const QByteArray theirs("THE TEXT ANOTHER PROGRAM WROTE NOW!\n");
    ASSERT_EQ(theirs.size(), old.size());
    const struct {
        const char* name;
        bool existed;
        std::function<void(const QString&, const QByteArray&)> write; // none: nobody writes
    } cases[] = {
        { "into the file itself", true, writeInPlace },
        { "a new file renamed over it", true, writeByRename },
        { "the same length in the same clock tick", true, writeInTheSameTick },
        { "a file made where there was none", false, writeInPlace },
        { "nobody", true, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = test::temporaryFolder() + QStringLiteral("/") + QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/notes.md");
        if (c.existed) {
            ASSERT_FALSE(platform::writeFileAtomically(path, old));
        }
        const test::BetweenCheckAndReplace other([&](const QString& at) {
            if (c.write)
                c.write(at, theirs);
        });
        const auto failure = platform::writeFileAtomically(path, "mine", std::nullopt, [] { return true; });
        EXPECT_EQ(other.calls(), 1);
        if (c.write) {
            ASSERT_TRUE(failure) << "the other program's write went by unseen";
            EXPECT_TRUE(failure->changedMeanwhile);
            EXPECT_EQ(readFile(path), theirs) << "their text is in its place";
        } else {
            EXPECT_FALSE(failure);
            EXPECT_EQ(readFile(path), QByteArray("mine"));
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList { QStringLiteral("notes.md") })
            << "nothing left beside it";
    }
}

namespace {

const char* stepName(platform::SaveStep step)
{
    switch (step) {
    case platform::SaveStep::Checked: return "checked";
    case platform::SaveStep::MovedAside: return "moved aside";
    case platform::SaveStep::Replaced: return "replaced";
    case platform::SaveStep::Compared: return "compared";
    case platform::SaveStep::PutBack: return "put back";
    }
    return "?";
}

} // namespace

// Another program may write at any moment of a checked write, and as often as it likes: what it
// wrote last is found afterwards at the file's name or in the copy the failure names, and none
// of the writer's own files is left. Its moments are counted as the write reaches them, and each
// run has the other program write at some of them: at one, at the first and one later (its text
// is being put back then), or at one and every later one.
TEST(AtomicWriters, WhatAnotherProgramWritesLastDuringACheckedWriteStays)
{
    const struct {
        const char* name;
        void (*write)(const QString&, const QByteArray&);
    } ways[] = { { "into the file", writeInPlace }, { "by a rename over it", writeByRename } };
    enum class Writes { AtOne, AtTheFirstAndOne, FromOneOn };
    std::set<platform::SaveStep> reached;
    for (const bool flagless : { false, true }) {
        platform::setRenameFlagsUnavailable(flagless);
        for (const auto& way : ways) {
            for (const Writes writes : { Writes::AtOne, Writes::AtTheFirstAndOne, Writes::FromOneOn }) {
                for (int moment = 0;; ++moment) {
                    const auto writesAt = [&](int call) {
                        switch (writes) {
                        case Writes::AtOne: return call == moment;
                        case Writes::AtTheFirstAndOne: return call == 0 || call == moment;
                        case Writes::FromOneOn: return call >= moment;
                        }
                        return false;
                    };
                    const QString folder = test::temporaryFolder();
                    const QString path = folder + QStringLiteral("/notes.md");
                    ASSERT_FALSE(platform::writeFileAtomically(path, "the text both programs started from\n"));
                    int calls = 0;
                    int written = 0;
                    bool beforeOursHadTheName = false;
                    bool replacedYet = false;
                    QByteArray last;
                    QString trace;
                    platform::setSaveStepHook([&](platform::SaveStep step, const QString& at) {
                        reached.insert(step);
                        replacedYet = replacedYet || step == platform::SaveStep::Replaced;
                        if (writesAt(calls++)) {
                            beforeOursHadTheName = beforeOursHadTheName || !replacedYet;
                            last = "their text, written " + QByteArray::number(++written) + " times\n";
                            way.write(at, last);
                            trace += QLatin1String(stepName(step)) + QLatin1Char(' ');
                        }
                    });
                    const auto failure = platform::writeFileAtomically(path, "mine", std::nullopt, [] { return true; });
                    platform::setSaveStepHook({});
                    if (calls <= moment)
                        break;
                    SCOPED_TRACE(QStringLiteral("%1 %2, written at: %3").arg(flagless ? QStringLiteral("renames without flags,") : QString(),
                        QLatin1String(way.name), trace).toStdString());
                    if (beforeOursHadTheName) {
                        ASSERT_TRUE(failure) << "the other program's write went by unseen";
                        EXPECT_TRUE(failure->changedMeanwhile);
                    }
                    const QString kept = failure ? failure->keptPath : QString();
                    EXPECT_TRUE(readFile(path) == last || (!kept.isEmpty() && readFile(kept) == last))
                        << "their last text is gone: the name holds " << readFile(path).constData()
                        << (kept.isEmpty() ? "" : " and the kept copy ") << (kept.isEmpty() ? "" : readFile(kept).constData());
                    if (!kept.isEmpty())
                        EXPECT_TRUE(failure->reason.contains(QFileInfo(kept).fileName())) << failure->reason.toStdString();
                    QStringList expected { QStringLiteral("notes.md") };
                    if (!kept.isEmpty())
                        expected.append(QFileInfo(kept).fileName());
                    expected.sort();
                    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expected)
                        << "nothing else left beside it";
                }
            }
        }
    }
    platform::setRenameFlagsUnavailable(false);
    EXPECT_EQ(reached.size(), 5u) << "every moment of a write was reached";
}
