// The quick search service over real temporary folders: the file list is gathered on a
// worker, kept until a watcher of the roots marks it stale, and scored per search.
#include "tools/TVXQuickSearchService.h"

#include "TestSupport.h"
#include "platform/FileNames.h"
#include "sidebar/TVXNavigatorPreferencesFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace penwick;
using penwick::test::temporaryFolder;
using penwick::test::waitUntil;

namespace {

// One record per delegate call. Only Start fills text, and only Update and Finish fill paths, so
// the order of records in Recorder::calls shows the exact sequence the service reported.
struct Call {
    enum Kind { Start, Update, Finish } kind;
    QString text;
    QStringList paths; // results, in order
};

// Records every delegate call in the order it arrives. finished holds the results of the latest
// finish only, and finishes counts finishes so a waiter can spot a new one even when earlier
// searches on the same service already finished.
class Recorder : public TVXQuickSearchServiceDelegate {
public:
    void searchDidStartWithQueryString(const QString& text) override { calls.push_back({ Call::Start, text, {} }); }
    void searchDidUpdateWithResult(const QList<QuickOpenSearchResult>& results) override
    {
        calls.push_back({ Call::Update, {}, pathsOf(results) });
    }
    void searchDidFinishWithResult(const QList<QuickOpenSearchResult>& results) override
    {
        // Update and Finish keep the full paths in the order the service gave them; tests compare
        // these orders, not just the contents.
        calls.push_back({ Call::Finish, {}, pathsOf(results) });
        finished = results;
        ++finishes;
    }
    // Maps results to full paths without reordering. Both the recording and the checks use it, so
    // order comparisons see exactly the service's order.
    static QStringList pathsOf(const QList<QuickOpenSearchResult>& results)
    {
        QStringList out;
        for (const QuickOpenSearchResult& r : results)
            out.append(r.fullPath());
        return out;
    }
    std::vector<Call> calls;
    QList<QuickOpenSearchResult> finished;
    int finishes = 0;
};

// Makes an empty file, first creating any missing parent folders. That is why nested paths such as
// "/a/b/c/build/out/note-deep.md" need no separate mkdir.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
}

// Reduces full paths to their last component, keeping order, so expectations can list bare file
// names.
QStringList names(const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths)
        out.append(QFileInfo(p).fileName());
    return out;
}

class QuickSearch : public ::testing::Test {
protected:
    // Each test gets its own fresh temporary folder, so files from one test never reach another's
    // search.
    void SetUp() override { root = temporaryFolder(); }

    // Searches and waits for the finish call; returns the finished file names.
    QStringList search(TVXQuickSearchService& service, const QString& text)
    {
        // The count before the call is the baseline. Waiting for it to grow works for the second
        // and later searches on one service, where finishes is already above zero.
        const int before = recorder.finishes;
        service.searchWithPattern(text);
        // EXPECT rather than ASSERT: a timeout is logged with the text and the helper still
        // returns the last finished list.
        EXPECT_TRUE(waitUntil([&] { return recorder.finishes > before; })) << qPrintable(text);
        return names(Recorder::pathsOf(recorder.finished));
    }
    // Without a factory, make passes one that returns a default-constructed IgnoreTest. Tests that
    // depend on the navigator's ignore rules construct the service directly instead.
    std::unique_ptr<TVXQuickSearchService> make(const QStringList& roots, TVXQuickSearchService::IgnoreTestFactory ignore = {})
    {
        auto service = std::make_unique<TVXQuickSearchService>(roots, ignore ? ignore : [] {
            return TVXQuickSearchService::IgnoreTest();
        });
        // The recorder is a fixture member and the service is a test-body local, so the delegate
        // outlives the service.
        service->setDelegate(&recorder);
        return service;
    }

    QString root;
    Recorder recorder;
};

} // namespace

TEST_F(QuickSearch, EmptyTextGivesNothingWithStartAndFinishOnly)
{
    touch(root + "/notes.md");
    auto service = make({ root });
    service->searchWithPattern(QString());
    // No delegate call happens inside searchWithPattern itself; all of them arrive later, while
    // waitUntil is waiting.
    EXPECT_TRUE(recorder.calls.empty()) << "nothing is told inside the call";
    ASSERT_TRUE(waitUntil([&] { return recorder.finishes == 1; }));
    // Exactly two calls: an empty text gets a Start and an empty Finish, with no Update between
    // them.
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].kind, Call::Start);
    EXPECT_EQ(recorder.calls[0].text, QString());
    EXPECT_EQ(recorder.calls[1].kind, Call::Finish);
    EXPECT_TRUE(recorder.calls[1].paths.isEmpty());
}

TEST_F(QuickSearch, ThresholdOrderAndCallSequence)
{
    // "abc" against a 15-character name matched at 0, 5 and 10 scores exactly 0.39;
    // the same against 14 characters scores above it.
    ASSERT_EQ(TVXQuickSearchService::getScore("/x/axxxxbxxxxcxxxx.txt", "abc"), 0.39);
    ASSERT_GT(TVXQuickSearchService::getScore("/x/axxxxbxxxxcxxx.txt", "abc"), 0.39);
    // zzz.md cannot match "abc" at all, and the 15-character name ties the threshold; both must be
    // left out.
    for (const char* name : { "axxxxbxxxxcxxxx.txt", "axxxxbxxxxcxxx.txt", "abc.markdown", "abc.md", "zzz.md" })
        touch(root + "/" + name);
    auto service = make({ root });
    // "ABC" matches lowercase names, so matching ignores case. abc.md and abc.markdown share the
    // same bare name "abc"; the shorter file name comes first, then the weaker 14-character match.
    EXPECT_EQ(search(*service, "ABC"), (QStringList { "abc.md", "abc.markdown", "axxxxbxxxxcxxx.txt" }));
    ASSERT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(recorder.calls[0].kind, Call::Start);
    EXPECT_EQ(recorder.calls[0].text, "ABC");
    EXPECT_EQ(recorder.calls[1].kind, Call::Update);
    // The update lists the hits as walked: the reverse of the file-name order.
    EXPECT_EQ(names(recorder.calls[1].paths), (QStringList { "axxxxbxxxxcxxx.txt", "abc.md", "abc.markdown" }));
    EXPECT_EQ(recorder.calls[2].kind, Call::Finish);
    // Score is a float on the result, hence EXPECT_FLOAT_EQ. A bare name equal to the text scores
    // 1.0.
    EXPECT_FLOAT_EQ(recorder.finished[0].score(), 1.0f);
}

TEST_F(QuickSearch, TheExtensionIsNotSearchedAndFoldersAreNot)
{
    touch(root + "/readme.md");
    touch(root + "/md/other.txt");
    touch(root + "/md-notes.txt");
    auto service = make({ root });
    // readme.md is left out because ".md" is not searched, and md/other.txt because the folder
    // name "md" is not matched. Only the name that itself holds "md" is found.
    EXPECT_EQ(search(*service, "md"), QStringList { "md-notes.txt" });
}

TEST_F(QuickSearch, ATextWithADotOrASlashIsMatchedAgainstTheNameOrThePathItNames)
{
    // A text holding "." is matched against the name with its extension; one holding "/"
    // against the path below the root folder; any other against the bare name.
    for (const char* path : { "README.md", "readme-old.md", "docs/readme.txt", "openssl/rand.h", "openssl/rand.c",
             "crypto/random.c", "notes/randomize.md", "src/openssl-notes.md" })
        touch(root + "/" + path);
    struct Case {
        // typed is the search text; first is the file name that must lead the finished list.
        QString typed, first;
    };
    // For example, "crypto/rand" is matched against "crypto/random.c" below the root, so random.c
    // leads even though rand.h and rand.c have closer bare names.
    const std::vector<Case> cases {
        { "readme.md", "README.md" },
        { "README.MD", "README.md" },
        { "readme.txt", "readme.txt" },
        { "openssl/rand", "rand.h" },
        { "openssl/rand.c", "rand.c" },
        { "crypto/rand", "random.c" },
        { "rand.h", "rand.h" },
        { "readme", "README.md" },
    };
    // One service serves every case, so the gathered list is reused across all the texts.
    auto service = make({ root });
    for (const Case& c : cases) {
        const QStringList found = search(*service, c.typed);
        ASSERT_FALSE(found.isEmpty()) << qPrintable(c.typed);
        // On a mismatch the message shows the whole finished list for that text.
        EXPECT_EQ(found.first(), c.first) << qPrintable(c.typed + " gave " + found.join(", "));
    }
    // The path is taken below the root, so the root's own folders do not count.
    EXPECT_EQ(TVXQuickSearchService::matchText(root + "/openssl/rand.h", TVXQuickSearchService::MatchTarget::PathBelowRoot, { root }),
        "openssl/rand.h");
    // A trailing slash on the root gives the same text below it, so roots are compared without
    // their final separator.
    EXPECT_EQ(TVXQuickSearchService::matchText(root + "/openssl/rand.h", TVXQuickSearchService::MatchTarget::PathBelowRoot, { root + "/" }),
        "openssl/rand.h");
}

TEST_F(QuickSearch, IgnoredFilesNeverAppear)
{
    touch(root + "/notes.md");
    touch(root + "/notes.tmp");
    touch(root + "/build/notes.txt");
    int made = 0;
    // The factory counts its calls. The predicate it returns drops any path it answers true for;
    // here those are .tmp files and anything under a "build" folder.
    auto service = make({ root }, [&made] {
        ++made;
        return TVXQuickSearchService::IgnoreTest([](const QString& path) {
            return path.endsWith(".tmp") || path.contains("/build/");
        });
    });
    EXPECT_EQ(search(*service, "notes"), QStringList { "notes.md" });
    EXPECT_EQ(made, 1) << "one ignore test per search, not per path";
}

TEST_F(QuickSearch, TheNavigatorsIgnoreRulesApplyByDefault)
{
    touch(root + "/notes.md");
    touch(root + "/notes.log");
    // The default constructor picks up the navigator's ignore string. The setting is global, so it
    // is cleared at the end for the tests that follow.
    TVXNavigatorPreferencesFactory::setIgnoredFilesAndFoldersString("*.log");
    TVXQuickSearchService service({ root });
    service.setDelegate(&recorder);
    EXPECT_EQ(search(service, "notes"), QStringList { "notes.md" });
    TVXNavigatorPreferencesFactory::setIgnoredFilesAndFoldersString(QString());
}

TEST_F(QuickSearch, HiddenLinkedAndMissingPlacesAreSkipped)
{
    touch(root + "/a/found.md");
    touch(root + "/a/.hidden.md");
    touch(root + "/a/.git/found-in-hidden.md");
    const QString elsewhere = temporaryFolder();
    touch(elsewhere + "/found-through-link.md");
    // A link to a folder outside root, placed inside root "/a"; its target holds a name that
    // matches "found".
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(root + "/a/linked").constData()), 0);
    // A link to a single matching file. Being a link, it must not be listed even though its name
    // matches.
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere + "/found-through-link.md").constData(),
                  QFile::encodeName(root + "/a/found-link.md").constData()),
        0);
    touch(root + "/b/found-too.md");
    touch(root + "/plain-file");
    // A missing folder and a plain file are passed as roots. They are skipped without stopping the
    // walk of the two real folders.
    auto service = make({ root + "/missing", root + "/plain-file", root + "/a", root + "/b" });
    // Leaving out hidden names, anything inside hidden folders, and both links leaves exactly
    // these two.
    EXPECT_EQ(search(*service, "found"), (QStringList { "found.md", "found-too.md" }));
}

// Roots inside roots, as the tree shows them: every file comes once, and a file the tree shows
// under an inner root is found, also where an outer root hides a folder above it.
TEST_F(QuickSearch, NestedRootsGiveEachFileOnceAndEveryFileTheTreeShows)
{
    const QString qo1 = root + "/qo1";
    touch(qo1 + "/note-top.md");
    touch(qo1 + "/a/note-mid.md");
    touch(qo1 + "/a/b/note-inner.md");
    touch(qo1 + "/a/b/c/build/note-built.md");
    touch(qo1 + "/a/b/c/build/out/note-deep.md");
    touch(qo1 + "/a/b/c/build/node_modules/note-modules.md");
    touch(qo1 + "/.hidden/notes/note-dot.md");
    const QString link = root + "/qo1-link";
    ASSERT_EQ(::symlink(QFile::encodeName(qo1).constData(), QFile::encodeName(link).constData()), 0);
    // A semicolon-separated list of names; a folder with either name hides everything under it,
    // unless a root lies inside it.
    TVXNavigatorPreferencesFactory::setIgnoredFilesAndFoldersString("build;node_modules");
    const QStringList plain { "note-inner.md", "note-mid.md", "note-top.md" };
    // With a root inside build, its contents appear, including build/out. node_modules beside it
    // stays hidden, since it is not inside that inner root.
    const QStringList withBuild { "note-built.md", "note-deep.md", "note-inner.md", "note-mid.md", "note-top.md" };
    const struct {
        const char* name;
        QStringList roots;
        QStringList expected;
    } cases[] = {
        { "one root", { qo1 }, plain },
        { "a root inside it", { qo1, qo1 + "/a" }, plain },
        { "the inner root first", { qo1 + "/a/b", qo1 }, plain },
        { "a root inside an ignored folder", { qo1, qo1 + "/a/b/c/build" }, withBuild },
        { "the same folder through a link", { qo1, link }, plain },
        { "an inner root through a link", { qo1, link + "/a/b" }, plain },
        { "a root inside a hidden folder", { qo1, qo1 + "/.hidden/notes" }, QStringList { "note-dot.md" } + plain },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh service per case, built without a factory so the navigator rules above apply.
        TVXQuickSearchService service(c.roots);
        service.setDelegate(&recorder);
        QStringList found = search(service, "note");
        // Sorted because only the set matters; a file reported twice would show up as a repeated
        // name.
        found.sort();
        // Compared as joined strings so a failure prints both lists readably.
        EXPECT_EQ(found.join(", ").toStdString(), c.expected.join(", ").toStdString());
    }
    TVXNavigatorPreferencesFactory::setIgnoredFilesAndFoldersString(QString());
}

// A name that is not UTF-8 is listed as the program reads names everywhere else, so the path
// found names the file itself (Qt's decoding would give U+FFFD, which names none).
TEST_F(QuickSearch, ANameThatIsNotUtf8IsFoundAsAPathThatNamesTheFile)
{
    // The bytes 0xFF 0xFE are not valid UTF-8, so the file is created through the raw byte path
    // rather than through Qt.
    const QByteArray bytes = platform::encodeFileName(root) + "/bad\xff\xfename.md";
    // O_EXCL makes creation fail if the name already exists, so the file found below is the one
    // made here.
    const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    auto service = make({ root });
    search(*service, "name");
    ASSERT_EQ(recorder.finished.size(), 1);
    const QString found = recorder.finished[0].fullPath();
    // Encoding the reported path gives back the exact bytes used to create the file.
    EXPECT_EQ(platform::encodeFileName(found), bytes);
    struct stat info {};
    EXPECT_EQ(::stat(platform::encodeFileName(found).constData(), &info), 0) << "the path names the file";
    ::unlink(bytes.constData()); // Qt's clean-up cannot name it
}

// A root folder added through a link is walked; links below it still are not followed.
TEST_F(QuickSearch, ARootThatIsALinkToAFolderIsWalked)
{
    const QString target = temporaryFolder();
    touch(target + "/linked-root.md");
    touch(target + "/sub/linked-deep.md");
    const QString elsewhere = temporaryFolder();
    touch(elsewhere + "/linked-beyond.md");
    // A link inside the linked root's target. Being below the root, it must not be followed, so
    // linked-beyond.md stays out.
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(target + "/beyond").constData()), 0);
    const QString link = root + "/root-link";
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    auto service = make({ link });
    search(*service, "linked");
    QStringList paths = Recorder::pathsOf(recorder.finished);
    paths.sort();
    // Paths are reported under the link as added, not under its target folder.
    EXPECT_EQ(paths, (QStringList { link + "/linked-root.md", link + "/sub/linked-deep.md" })) << "under the root as it was added";
}

TEST_F(QuickSearch, KeystrokesWalkNothingAndNewScopesTakeEffectWithTheSameGatherer)
{
    touch(root + "/one/alpha.md");
    touch(root + "/two/alpine.md");
    auto service = make({ root + "/one" });
    // The second text reuses the list gathered for the first; walkCount confirms that only one
    // walk has happened.
    EXPECT_EQ(search(*service, "alp"), QStringList { "alpha.md" });
    EXPECT_EQ(search(*service, "alph"), QStringList { "alpha.md" });
    platform::FileGatherer* gatherer = service->gatherer();
    ASSERT_NE(gatherer, nullptr);
    EXPECT_EQ(gatherer->walkCount(), 1);
    // Changing the scopes makes the next search walk again with the same gatherer object, giving
    // the second walk and the new folder's file.
    service->updateScopes({ root + "/two" });
    EXPECT_EQ(search(*service, "alp"), QStringList { "alpine.md" });
    EXPECT_EQ(service->gatherer(), gatherer);
    EXPECT_EQ(gatherer->walkCount(), 2);
}

TEST_F(QuickSearch, AFileCreatedUnderARootIsFoundOnceTheWatcherMarksTheListStale)
{
    touch(root + "/deep/old.md");
    auto service = make({ root });
    // This first search also starts the gathering and the watcher; "new" matches nothing yet.
    EXPECT_EQ(search(*service, "new"), QStringList {});
    // Waiting for the watcher before creating the file ensures the change is observed, not missed.
    ASSERT_TRUE(waitUntil([&] { return service->isWatching(); }));
    EXPECT_FALSE(service->gatherer()->isStale());
    // The file goes into an existing subfolder, so the watch covers folders below the root, not
    // just the root itself.
    touch(root + "/deep/new.md");
    ASSERT_TRUE(waitUntil([&] { return service->gatherer()->isStale(); }));
    EXPECT_EQ(search(*service, "new"), QStringList { "new.md" });
}

TEST_F(QuickSearch, SeveralTextsDuringOneGatheringScoreAgainstTheLast)
{
    touch(root + "/apple.md");
    touch(root + "/banana.md");
    auto service = make({ root });
    service->searchWithPattern("app");
    service->searchWithPattern("ban");
    service->searchWithPattern("bana");
    // The three calls are queued with no delegate call made yet.
    EXPECT_TRUE(recorder.calls.empty());
    ASSERT_TRUE(waitUntil([&] { return recorder.finishes == 1; }));
    // Events are processed after the finish so that any stray completion for an older text would
    // be recorded and caught by the count below.
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.calls.size(), 3u) << "one completion for the three texts";
    EXPECT_EQ(recorder.calls[0].text, "bana");
    // Only the last text, "bana", is scored and reported, and the list is walked once.
    EXPECT_EQ(names(recorder.calls[2].paths), QStringList { "banana.md" });
    EXPECT_EQ(service->gatherer()->walkCount(), 1);
}

// A keystroke must not wait for the scoring of every name: it runs on a worker, and a
// text typed meanwhile stops it, so only the newest text's results are told.
TEST_F(QuickSearch, ScoringRunsOffTheWindowsThreadAndANewerTextStopsTheOlder)
{
    touch(root + "/apple.md");
    touch(root + "/banana.md");
    // The ignore test doubles as a probe. It notes whether it ever runs on the main thread, and it
    // blocks its first call on a worker so that a second text can arrive mid-scoring.
    std::atomic<bool> onWindowThread { false };
    std::atomic<int> entered { 0 };
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    auto service = make({ root }, [&] {
        // released is a shared_future copied into the predicate; the other captures are by
        // reference and live for the whole test.
        return TVXQuickSearchService::IgnoreTest([&, released](const QString&) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                onWindowThread = true;
                return false;
            }
            // The first search holds here until the second has been asked for.
            if (entered.fetch_add(1) == 0)
                released.wait_for(std::chrono::seconds(120));
            return false;
        });
    });
    service->searchWithPattern("app");
    // Returns as soon as the predicate has run on either thread.
    ASSERT_TRUE(waitUntil([&] { return entered > 0 || onWindowThread; }));
    ASSERT_FALSE(onWindowThread) << "names were scored on the window's thread";
    // Asked for while the first search is still blocked inside the predicate.
    service->searchWithPattern("ban");
    // The kept list is handed over from the event loop.
    QCoreApplication::processEvents();
    // Unblocks the first search; its results must then be dropped in favour of "ban".
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return recorder.finishes == 1; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.calls.size(), 3u) << "only the newer text's search is told";
    EXPECT_EQ(recorder.calls[0].text, "ban");
    EXPECT_EQ(names(recorder.calls[2].paths), QStringList { "banana.md" });
}

// Over many names the finished list is the scorer's order: every name above the threshold,
// the higher score first, then the shorter name, and otherwise as walked.
TEST_F(QuickSearch, ManyNamesComeInTheScorersOrder)
{
    QStringList made;
    for (int i = 0; i < 3000; ++i) {
        // For example, i = 1 gives "bnote1s 919.md" in folder d1, and i = 0 gives "anotes
        // 0.markdown" in d0, since 0 % 7 leaves out the digit.
        const QString name = QStringLiteral("%1note%2s %3.%4")
                                 .arg(QString(QChar(u'a' + i % 26)))
                                 .arg(i % 7 ? QString::number(i % 13) : QString())
                                 .arg(i * 7919 % 1000)
                                 .arg(i % 3 ? "md" : "markdown");
        const QString path = root + QStringLiteral("/d%1/").arg(i % 17) + name;
        touch(path);
        made << path;
    }
    auto service = make({ root });
    search(*service, "notes");
    ASSERT_EQ(recorder.calls.size(), 3u);
    const QStringList walked = recorder.calls[1].paths;
    QStringList above;
    for (const QString& path : made) {
        // The expected set is every made path scoring strictly above kThreshold, checked
        // independently of the service.
        if (TVXQuickSearchService::getScore(path, "notes") > TVXQuickSearchService::kThreshold)
            above << path;
    }
    QStringList walkedSorted = walked;
    walkedSorted.sort();
    above.sort();
    ASSERT_EQ(walkedSorted, above);
    // Guards that enough names pass the threshold for the ordering check to mean something.
    ASSERT_GT(above.size(), 100);
    QList<QuickOpenSearchResult> expected;
    // Built from the walked order so that the stable sort leaves remaining ties as walked. The
    // cast matches the float score the result holds.
    for (const QString& path : walked)
        expected.append(QuickOpenSearchResult(path, float(TVXQuickSearchService::getScore(path, "notes"))));
    // Higher score first, then the shorter file name; stable_sort keeps everything else in walk
    // order.
    std::stable_sort(expected.begin(), expected.end(), [](const QuickOpenSearchResult& a, const QuickOpenSearchResult& b) {
        if (a.score() != b.score())
            return a.score() > b.score();
        return QFileInfo(a.fullPath()).fileName().size() < QFileInfo(b.fullPath()).fileName().size();
    });
    EXPECT_EQ(recorder.finished, expected);
}

TEST(QuickSearchRules, AFileIsHiddenWhenANameBelowItsInnermostRootMatches)
{
    // Here the names are separated by "|", unlike the semicolons in the navigator's preference
    // string.
    const IgnorePattern rules("node_modules|build");
    struct Case {
        QString path;
        QStringList roots;
        bool hidden;
    };
    const std::vector<Case> cases {
        { "/p/node_modules/notes.md", { "/p" }, true },
        { "/p/docs/node_modules/x/notes.md", { "/p" }, true },
        { "/p/docs/build", { "/p" }, true },
        { "/p/node_modules.md", { "/p" }, false },
        { "/node_modules/notes.md", { "/node_modules" }, false }, // the root's own name
        { "/node_modules/notes.md", { "/node_modules/" }, false },
        { "/node_modules", { "/node_modules" }, false },
        { "/w/build/sub/notes.md", { "/w/build/sub", "/w" }, false }, // the innermost root holding it decides
        { "/w/build/sub/notes.md", { "/w", "/w/build/sub" }, false },
        { "/w/build/sub/notes.md", { "/w", "/w/build/sub/" }, false },
        { "/w/build/sub/build/notes.md", { "/w", "/w/build/sub" }, true },
        { "/w/docs/build/notes.md", { "/w/docs/", "/w" }, true },
        { "/w/build/notes.md", { "/w", "/w/build/sub" }, true }, // beside the inner root, not in it
        { "/w/build/sub", { "/w", "/w/build/sub" }, false }, // the inner root itself
        { "/elsewhere/notes.md", { "/p" }, false },
        { "/elsewhere/build", { "/p" }, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TVXQuickSearchService::isHiddenByRules(c.path, c.roots, rules), c.hidden) << qPrintable(c.path + " " + c.roots.join(","));
    // An empty pattern hides nothing, even a path inside node_modules.
    EXPECT_FALSE(TVXQuickSearchService::isHiddenByRules("/p/node_modules/x.md", { "/p" }, IgnorePattern()));
}
