// Speaking a document into an audio file: the text reaches the synthesiser as data, the work
// leaves the GUI thread free and starts no process, and failures are told.
#include "FileSizeLimit.h"
#include "PlainEditorViewController.h"
#include "RecordingDialogs.h"

#include "TestSupport.h"
#include "platform/speech/SpeechFileWriter.h"
#include "platform/text/TextView.h"
#include "shell/EditorViewControllerInterface.h"
#include "shell/TVXDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>
#include <sys/wait.h>

using namespace penwick;

namespace {

// Fields filled by readAiff: aiffHeader comes from the raw bytes, readable is whether libsndfile
// opened the file, format keeps only the container type, and frames counts what could be read.
struct AiffInfo {
    bool aiffHeader = false;
    bool readable = false;
    int format = 0;
    int channels = 0;
    int sampleRate = 0;
    sf_count_t frames = 0;
};

// The file as libsndfile reads it back.
AiffInfo readAiff(const QString& path)
{
    AiffInfo result;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(12);
        // The four bytes between "FORM" and "AIFF" hold the chunk size and are skipped; a file
        // shorter than twelve bytes leaves aiffHeader false.
        result.aiffHeader = head.size() == 12 && head.startsWith("FORM") && head.mid(8, 4) == "AIFF";
    }
    SF_INFO info {};
    SNDFILE* sound = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    // A file libsndfile cannot open comes back with readable false and zero counts, though
    // aiffHeader may still be set from the raw bytes.
    if (!sound)
        return result;
    result.readable = true;
    // Masking with SF_FORMAT_TYPEMASK drops the sample encoding and byte order, so the comparison
    // with SF_FORMAT_AIFF holds for any AIFF subtype.
    result.format = info.format & SF_FORMAT_TYPEMASK;
    result.channels = info.channels;
    result.sampleRate = info.samplerate;
    // Count what can actually be read, not only what the header claims.
    std::vector<short> buffer(4096);
    sf_count_t got = 0;
    // sf_read_short counts samples, so for the one-channel files checked here the running total is
    // the frame count.
    while ((got = sf_read_short(sound, buffer.data(), sf_count_t(buffer.size()))) > 0)
        result.frames += got;
    sf_close(sound);
    return result;
}

// The children of every thread of this process, as the kernel lists them.
QStringList childProcesses()
{
    QStringList children;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // Each thread of the process has its own children list under /proc/self/task; a list that
    // cannot be opened adds nothing.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task) + QStringLiteral("/children"));
        if (file.open(QIODevice::ReadOnly))
            children += QString::fromLatin1(file.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return children;
}

// The members are declared in this order, so the editor factory scope and recording dialogs are
// built before the document and destroyed after it.
class SpeechExport : public ::testing::Test {
protected:
    // Each test gets a fresh folder, and the document's file name there sets the save panel's
    // directory and default name.
    void SetUp() override
    {
        folder = test::temporaryFolder();
        document.setFileURL(QUrl::fromLocalFile(folder + QStringLiteral("/speech notes.md")));
        // Every end of an export is appended in order, with its path and success, so tests can
        // count ends and read the latest.
        QObject::connect(&document, &TVXDocument::audioExportEnded, &document, [this](const QString& path, bool ok) {
            ended.append({ path, ok });
        });
    }

    // Exports `text` into `path` and waits for the end.
    void exportText(const QString& text, const QString& path)
    {
        document.setContents(text);
        document.editorViewController()->loadDocument();
        // The queued path answers the next save panel that exportAudioFile opens.
        dialogs.savePanelAnswers.push_back(path);
        // Counting from the current size lets one test run several exports and wait for each one's
        // own end.
        const qsizetype before = ended.size();
        document.exportAudioFile();
        // The wait lasts 120000 ms, two minutes; a failed ASSERT here leaves only this helper, so
        // callers check ended themselves.
        ASSERT_TRUE(test::waitUntil([&] { return ended.size() > before; }, 120000)) << "the export never ended";
    }

    test::PlainEditorFactoryScope factory;
    test::RecordingDialogs dialogs;
    TVXDocument document;
    QString folder;
    QList<QPair<QString, bool>> ended;
};

TEST_F(SpeechExport, TheTextIsSpokenVerbatimAndNothingItSpellsIsRun)
{
    // Run from the test's folder, so that a command run from the text would leave its file here.
    const QString previous = QDir::currentPath();
    // The working directory is restored after exportText even if its wait fails, because that
    // failure returns only from the helper.
    ASSERT_TRUE(QDir::setCurrent(folder));
    // The text holds shell syntax such as quotes, $HOME, backticks, $(...), backslashes and blank
    // lines, which must all be spoken as words and never acted on.
    const QString text = QStringLiteral("He said \"hello\" to $HOME and `whoami`, then $(touch pwned); "
                                        "a back\\slash \\\" and 'single' quotes.\nA second line\n\nand a third.");
    // Spaces in both the folder and file names would split a path handed through a command line.
    QDir().mkpath(folder + QStringLiteral("/spoken words"));
    const QString path = folder + QStringLiteral("/spoken words/my speech.aiff");
    exportText(text, path);
    QDir::setCurrent(previous);

    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended[0].first, path);
    EXPECT_TRUE(ended[0].second);
    EXPECT_TRUE(dialogs.alerts.isEmpty()) << "success shows nothing";
    const AiffInfo info = readAiff(path);
    EXPECT_TRUE(info.aiffHeader);
    ASSERT_TRUE(info.readable);
    EXPECT_EQ(info.format, SF_FORMAT_AIFF);
    EXPECT_EQ(info.channels, 1);
    EXPECT_GT(info.sampleRate, 0);
    // A few seconds of speech, not a click.
    EXPECT_GT(info.frames, info.sampleRate * 2);
    for (const QString& place : { folder, previous, QDir::homePath(), QDir::tempPath() })
        EXPECT_FALSE(QFile::exists(place + QStringLiteral("/pwned"))) << place.toStdString();
    // Only the audio file was written beside it.
    EXPECT_EQ(QDir(folder + QStringLiteral("/spoken words")).entryList(QDir::Files | QDir::Hidden), QStringList { "my speech.aiff" });
}

TEST_F(SpeechExport, ALongTextLeavesTheGuiThreadFreeAndStartsNoProcess)
{
    QString text;
    // The sentence is about seventy characters long, so roughly three hundred repeats reach 20
    // KiB.
    while (text.size() < 20 * 1024)
        text += QStringLiteral("The quick brown fox jumps over the lazy dog, and the dog sleeps on. ");
    const QString path = folder + QStringLiteral("/long.aiff");
    document.setContents(text);
    document.editorViewController()->loadDocument();
    dialogs.savePanelAnswers.push_back(path);

    // What the GUI thread sees of the export while it runs: the size of the file being written
    // (it takes the target's name only when complete) at each turn of a timer.
    QList<qint64> sizesSeen;
    QStringList childrenSeen;
    bool seenDone = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        // Child processes are sampled on every tick, even after the export has ended, so any
        // process started late is still caught.
        childrenSeen += childProcesses();
        if (seenDone || !ended.isEmpty())
            return;
        // The file being written may have no name yet: it is found among the open files.
        qint64 size = 0;
        // Each entry of /proc/self/fd links to an open file; the size is read through the link, so
        // a file that has no name yet is still measured.
        for (const QFileInfo& open : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            if (open.symLinkTarget().startsWith(folder + QLatin1Char('/')))
                size += QFileInfo(open.filePath()).size();
        }
        // Only changes are recorded, so the length of sizesSeen counts distinct sizes, not ticks.
        if (sizesSeen.isEmpty() || sizesSeen.last() != size)
            sizesSeen.append(size);
    });
    timer.start();
    document.exportAudioFile();
    // The command returns before the speech is made: nothing is at the target yet.
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_FALSE(QFile::exists(path)) << "the command returned after the speech was made";
    // The long text may take up to ten minutes to speak.
    ASSERT_TRUE(test::waitUntil([&] { return !ended.isEmpty(); }, 10 * 60 * 1000));
    seenDone = true;
    timer.stop();

    ASSERT_TRUE(ended[0].second);
    // The timer kept firing all along: the GUI thread saw the file grow again and again while
    // the speech was written, however fast or busy the machine.
    QStringList sizes;
    for (qint64 size : sizesSeen)
        sizes << QString::number(size);
    // At least four distinct sizes mean the timer ran between successive writes instead of only
    // before and after.
    EXPECT_GE(sizesSeen.size(), 4) << "sizes seen: " << sizes.join(' ').toStdString();
    EXPECT_TRUE(childrenSeen.isEmpty()) << childrenSeen.join(' ').toStdString();
    // errno is cleared so the ECHILD checked below can only come from this waitpid call.
    errno = 0;
    // With WNOHANG, a running or unreaped child would return 0 or its pid; -1 with ECHILD means
    // the process has no children at all.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "no child process was ever left to collect";
    const AiffInfo info = readAiff(path);
    ASSERT_TRUE(info.readable);
    EXPECT_GT(info.frames, sf_count_t(info.sampleRate) * 60) << "twenty kilobytes take minutes to say";
}

TEST_F(SpeechExport, AnUnwritableTargetShowsAnAlertAndLeavesNothing)
{
    // A regular file named "plain" makes any path beneath it impossible to create.
    QFile plain(folder + QStringLiteral("/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("a file where a folder should be");
    plain.close();
    QDir().mkpath(folder + QStringLiteral("/limited"));
    struct Case {
        const char* name;
        QString path;
        rlim_t sizeLimit; // 0: none
    };
    const Case cases[] = {
        { "under a regular file", folder + QStringLiteral("/plain/out.aiff"), 0 },
        { "file-size limit (a full disk)", folder + QStringLiteral("/limited/out.aiff"), 4096 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = ended.size();
        {
            // The limit lives only inside this block, so it is lifted before the checks and before
            // the next case runs.
            std::optional<test::FileSizeLimit> limit;
            if (c.sizeLimit) {
                ASSERT_TRUE(limit.emplace(c.sizeLimit).isActive());
            }
            exportText(QStringLiteral("Nothing will be heard of this sentence, which is long enough to pass the limit."), c.path);
        }

        ASSERT_EQ(ended.size(), before + 1);
        EXPECT_FALSE(ended.last().second);
        // No alert exists before the first case and every failure adds exactly one, so the alert
        // count keeps pace with the ended count.
        ASSERT_EQ(dialogs.alerts.size(), before + 1);
        EXPECT_EQ(dialogs.alerts.last().messageText, "The audio file could not be exported.");
        EXPECT_TRUE(dialogs.alerts.last().informativeText.contains(c.path)) << dialogs.alerts.last().informativeText.toStdString();
        EXPECT_FALSE(QFile::exists(c.path));
    }
    // Only the "plain" file is left at the top of the folder: no output or temporary file appears
    // in either case.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { "plain" });
    EXPECT_TRUE(QDir(folder + QStringLiteral("/limited")).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no temporary file left";
}

TEST_F(SpeechExport, WithoutVoiceDataTheAlertTellsSoAndNothingIsLost)
{
    // The synthesiser's data with everything but the voices.
    const QString voiceless = folder + QStringLiteral("/voiceless data");
    // The folder named by the build macro must hold "phontab", which shows it is the synthesiser's
    // data before it is copied.
    const QDir systemData(QStringLiteral(PENWICK_ESPEAK_DATA_DIR));
    ASSERT_TRUE(QDir().mkpath(voiceless));
    ASSERT_TRUE(systemData.exists(QStringLiteral("phontab"))) << systemData.path().toStdString();
    // Everything except "voices" and "lang" is linked in, so the data is complete apart from any
    // voice.
    for (const QString& entry : systemData.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry == QLatin1String("voices") || entry == QLatin1String("lang"))
            continue;
        ASSERT_TRUE(QFile::link(systemData.filePath(entry), voiceless + QLatin1Char('/') + entry)) << entry.toStdString();
    }
    QDir().mkpath(folder + QStringLiteral("/empty data"));
    struct Case {
        const char* name;
        QString dataPath;
    };
    const Case cases[] = {
        { "no voice in the data", voiceless },
        { "an empty data folder", folder + QStringLiteral("/empty data") },
        { "a missing data folder", folder + QStringLiteral("/no such data") },
    };
    // A take of an earlier export stays as it was.
    const QString path = folder + QStringLiteral("/spoken words.aiff");
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier take");
    earlier.close();
    const QString text = QStringLiteral("Words that no voice will say.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // setVoiceDataPath takes effect for every later export until it is reset below.
        platform::SpeechFileWriter::setVoiceDataPath(c.dataPath);
        const qsizetype before = ended.size();
        exportText(text, path);
        ASSERT_EQ(ended.size(), before + 1);
        EXPECT_FALSE(ended.last().second);
        ASSERT_EQ(dialogs.alerts.size(), before + 1);
        EXPECT_EQ(dialogs.alerts.last().messageText, "The audio file could not be exported.");
        EXPECT_TRUE(dialogs.alerts.last().informativeText.contains(QLatin1String("voice data")))
            << dialogs.alerts.last().informativeText.toStdString();
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "an earlier take");
        // The editor's text stays unchanged after a failed export.
        EXPECT_EQ(document.editorViewController()->getEditorTextView()->string(), text);
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { "spoken words.aiff" });

    // With its own data again the synthesiser speaks.
    platform::SpeechFileWriter::setVoiceDataPath(QString());
    exportText(text, path);
    EXPECT_TRUE(ended.last().second);
    // Only the three failing cases showed alerts; the successful export added none.
    EXPECT_EQ(dialogs.alerts.size(), std::size(cases));
    const AiffInfo info = readAiff(path);
    ASSERT_TRUE(info.readable);
    EXPECT_GT(info.frames, 0);
}

TEST_F(SpeechExport, ThePanelAsksForAnAiffBesideTheFileAndCancellingDoesNothing)
{
    // No panel answer is queued, so the save panel returns as cancelled.
    document.exportAudioFile(); // no answer: cancelled
    ASSERT_EQ(dialogs.savePanels.size(), 1);
    const platform::SavePanelOptions& panel = dialogs.savePanels[0];
    EXPECT_EQ(panel.prompt, "Export Audio");
    EXPECT_EQ(panel.defaultSuffix, "aiff");
    EXPECT_EQ(panel.nameFilters, QStringList { "AIFF audio (*.aiff)" });
    EXPECT_EQ(panel.directory, folder);
    // The default name is the document's file name without its ".md" suffix.
    EXPECT_EQ(panel.nameFieldStringValue, "speech notes");
    // Waiting for the pool and processing events means that any late end signal or alert would
    // have arrived before the checks.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {});
}

} // namespace
