// Quick Open on 100,000 synthetic paths: the scorer alone (ns per score), the whole
// per-keystroke pipeline (ignore test, file name, lower-casing, score, threshold,
// sort; the first three are kept with the list, so a later keystroke only scores,
// and BM_PopulateFirstKeystroke times the first), and gathering a 100,000-file tree
// cold against the kept list. Patterns of 2, 3, 5 and 8 characters that hit, partly
// hit and miss. BM_Populate compares its mean keystroke with its floor (x_floor), one
// search of every kept name for the pattern's first character, and, where fzf is on
// PATH, with a whole `fzf --filter` run over those names fed on stdin (x_fzf, which
// should stay under 0.5). BM_Keystroke times a keystroke in the panel itself, from the key
// to the painted frame. BM_KeyHold types into the panel over 300,000 files on disk and
// reports, per key, the longest the window's thread was held (by the key, the hand-over of
// the results, a paint) and the time until the results were shown. Run: build/bin/bench_quickopen (on one core: taskset -c N).
#include "StallMeter.h"

#include "Extensions/StringAdditions.h"
#include "platform/FileGatherer.h"
#include "sidebar/TVXNavigatorPreferencesFactory.h"
#include "tools/FuzzySearch.h"
#include "tools/TVXQuickOpenWindowController.h"
#include "tools/TVXQuickSearchService.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QLineEdit>
#include <QFileInfo>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>

using namespace penwick;

namespace {

constexpr int kPaths = 100000;
constexpr int kManyPaths = 300000;

// Names of 4 to 40 characters, 5 % of them with a non-ASCII character, some with
// spaces, in folders of a few levels; the same on every run.
QStringList makeSyntheticPaths(int count)
{
    std::mt19937 random(38);
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789-_");
    const QStringList others = { QStringLiteral(u"\u00e9"), QStringLiteral(u"\u00fc"), QStringLiteral(u"\u00df"),
        QStringLiteral(u"\u4e2d"), QStringLiteral(u"\U0001F600"), QStringLiteral(u"e\u0301") };
    const QStringList extensions = { "md", "markdown", "txt", "html", "png", "cpp" };
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int length = 4 + int(random() % 37);
        QString name;
        for (int c = 0; c < length; ++c) {
            if (c > 0 && c < length - 1 && random() % 12 == 0)
                name += u' ';
            else
                name += letters[int(random() % letters.size())];
        }
        if (random() % 20 == 0)
            name.insert(int(random() % name.size()), others[int(random() % others.size())]);
        out.append(QStringLiteral("/home/user/projects/p%1/d%2/%3.%4")
                       .arg(i % 50)
                       .arg(i % 700)
                       .arg(name, extensions[int(random() % extensions.size())]));
    }
    return out;
}

const QStringList& syntheticPaths()
{
    static const QStringList paths = makeSyntheticPaths(kPaths);
    return paths;
}

// Hits, partial hits and misses of 2, 3, 5 and 8 characters.
const char* const kPatterns[] = { "ab", "qz", "abc", "x9q", "notes", "zq8xw", "abcdefgh", "qqzzxx99" };

void BM_Score(benchmark::State& state)
{
    const QStringList& paths = syntheticPaths();
    std::vector<QString> names;
    for (const QString& p : paths)
        names.push_back(fileName(p).toLower());
    const QString pattern = QString::fromLatin1(kPatterns[state.range(0)]);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FuzzySearch::score(names[i], pattern, 0.7));
        if (++i == names.size())
            i = 0;
    }
    state.SetLabel(kPatterns[state.range(0)]);
}
BENCHMARK(BM_Score)->DenseRange(0, 7)->Unit(benchmark::kNanosecond);

// Less than any keystroke can cost: each name, lower-cased beforehand as the service keeps
// them, is searched once for the pattern's first character, which every matcher of the
// pattern has to find in it; nothing is scored, kept or sorted.
double firstCharacterFloorMs(const std::vector<QString>& names, const QString& pattern)
{
    const QChar first = pattern.toLower().front();
    QElapsedTimer timer;
    timer.start();
    qsizetype holding = 0;
    for (const QString& name : names)
        holding += QStringView(name).contains(first) ? 1 : 0;
    benchmark::DoNotOptimize(holding);
    return timer.nsecsElapsed() / 1e6;
}

// What one `fzf --filter PATTERN` run costs, from start to exit, with the names fed on
// stdin; under taskset fzf inherits the same single core.
struct FzfRun {
    double ms = -1; // -1: fzf is not on PATH (or did not run)
    qsizetype hits = 0;
    QString error;
};

FzfRun fzfRun(const QByteArray& input, const QString& pattern)
{
    static const QString fzf = QStandardPaths::findExecutable(QStringLiteral("fzf"));
    FzfRun run;
    if (fzf.isEmpty())
        return run;
    // A user's default options (say --exact or --no-sort) would change what is timed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("FZF_DEFAULT_OPTS"));
    environment.remove(QStringLiteral("FZF_DEFAULT_COMMAND"));
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(fzf, { QStringLiteral("--filter"), pattern });
    process.write(input);
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(60000);
    const double ms = timer.nsecsElapsed() / 1e6;
    // It exits with 1 when nothing matched, 2 on an error.
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1) {
        run.error = QStringLiteral("fzf failed: ") + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return run;
    }
    run.ms = ms;
    run.hits = process.readAllStandardOutput().count('\n');
    return run;
}

void BM_Populate(benchmark::State& state)
{
    const QStringList& paths = syntheticPaths();
    const QString pattern = QString::fromLatin1(kPatterns[state.range(0)]);
    TVXNavigatorPreferencesFactory::setIgnoredFilesAndFoldersString(QStringLiteral("*.o;*.tmp;node_modules;.DS_Store"));
    TVXQuickSearchService service({});
    service.setCurrentSearchText(pattern);
    qsizetype hits = 0;
    QElapsedTimer loop;
    loop.start();
    for (auto _ : state)
        hits = service.populateSearchResultsFromArray(paths).size();
    // The mean keystroke of the timed loop, which the floor and fzf are compared with.
    const double populateMs = loop.nsecsElapsed() / 1e6 / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    QString label = QString::fromLatin1(kPatterns[state.range(0)]);
    state.counters["hits"] = double(hits);
    std::vector<QString> lowerNames;
    lowerNames.reserve(size_t(paths.size()));
    for (const QString& path : paths)
        lowerNames.push_back(fileName(path).toLower());
    double floor = 1e300;
    for (int i = 0; i < 3; ++i)
        floor = std::min(floor, firstCharacterFloorMs(lowerNames, pattern));
    state.counters["floor_ms"] = floor;
    state.counters["x_floor"] = populateMs / floor;
    // The best of three runs, as the loop above averages away the noise of one.
    QByteArray names;
    for (const QString& path : paths)
        names += fileName(path).toUtf8() + '\n';
    FzfRun fzf;
    for (int i = 0; i < 3; ++i) {
        const FzfRun run = fzfRun(names, pattern);
        if (run.ms < 0) {
            fzf = run;
            break;
        }
        if (fzf.ms < 0 || run.ms < fzf.ms)
            fzf = run;
    }
    if (fzf.ms >= 0) {
        state.counters["fzf_ms"] = fzf.ms;
        state.counters["fzf_hits"] = double(fzf.hits);
        state.counters["x_fzf"] = populateMs / fzf.ms;
    } else {
        label += fzf.error.isEmpty() ? QStringLiteral(" (no fzf on PATH)") : QStringLiteral(" (") + fzf.error + u')';
    }
    state.SetLabel(label.toStdString());
}
BENCHMARK(BM_Populate)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// The first keystroke after a new list: the ignore test, file names and lower-casing
// of every path come first.
void BM_PopulateFirstKeystroke(benchmark::State& state)
{
    const QString pattern = QString::fromLatin1(kPatterns[state.range(0)]);
    TVXNavigatorPreferencesFactory::setIgnoredFilesAndFoldersString(QStringLiteral("*.o;*.tmp;node_modules;.DS_Store"));
    TVXQuickSearchService service({});
    service.setCurrentSearchText(pattern);
    for (auto _ : state) {
        state.PauseTiming();
        QStringList fresh = syntheticPaths();
        fresh.detach();
        state.ResumeTiming();
        benchmark::DoNotOptimize(service.populateSearchResultsFromArray(fresh));
    }
    state.SetLabel(kPatterns[state.range(0)]);
}
BENCHMARK(BM_PopulateFirstKeystroke)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);

QString& scratchRoot()
{
    static QTemporaryDir dir;
    static QString path = dir.path();
    return path;
}

// 100,000 empty files in 1,000 folders under 10 top folders (made once per process).
QString fileTree()
{
    const QString root = scratchRoot() + QStringLiteral("/tree");
    if (!QDir(root).exists()) {
        for (int f = 0; f < 1000; ++f) {
            const QString folder = root + QStringLiteral("/g%1/d%2").arg(f / 100).arg(f);
            QDir().mkpath(folder);
            for (int i = 0; i < kPaths / 1000; ++i) {
                const QByteArray path = QFile::encodeName(folder + QStringLiteral("/note %1.md").arg(i));
                const int fd = ::open(path.constData(), O_CREAT | O_RDONLY | O_CLOEXEC, 0644);
                if (fd >= 0)
                    ::close(fd);
            }
        }
    }
    return root;
}

// Range 0: a walk of the tree (what a stale list costs); 1: the kept list handed over.
void BM_Gather(benchmark::State& state)
{
    const QString root = fileTree();
    platform::FileGatherer gatherer;
    gatherer.setRoots({ root });
    qsizetype count = 0;
    QObject::connect(&gatherer, &platform::FileGatherer::gathered, [&](const QStringList& paths) { count = paths.size(); });
    for (auto _ : state) {
        if (state.range(0) == 0)
            gatherer.markStale();
        count = -1;
        gatherer.request();
        QDeadlineTimer deadline(60000);
        while (count < 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    state.SetLabel(state.range(0) == 0 ? "walk" : "kept list");
    state.counters["files"] = double(count);
}
BENCHMARK(BM_Gather)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The synthetic names as files on disk (made once per process), for the whole panel.
QString syntheticTree(int count = kPaths)
{
    const QString root = scratchRoot() + QStringLiteral("/names%1").arg(count);
    if (!QDir(root).exists()) {
        for (const QString& path : count == kPaths ? syntheticPaths() : makeSyntheticPaths(count)) {
            const QString onDisk = root + path.mid(QStringLiteral("/home/user/projects").size());
            const QString folder = stringByDeletingLastPathComponent(onDisk);
            if (!QFileInfo::exists(folder))
                QDir().mkpath(folder);
            const int fd = ::open(QFile::encodeName(onDisk).constData(), O_CREAT | O_RDONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
    return root;
}

// The file list is gathered once, as it is while the panel stays open; false when that took
// longer than `ms`.
bool gatherOnce(TVXQuickOpenWindowController& panel, int ms)
{
    panel.searchService()->startSearch();
    QDeadlineTimer gathered(ms);
    while (panel.searchService()->gatherer()->isGathering() || panel.searchService()->gatherer()->isStale()) {
        if (gathered.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    QCoreApplication::processEvents();
    return true;
}

// A keystroke as a person meets it: the key reaches the field, the service scores the
// kept list, the table reloads and the panel is painted. The texts are typed a character
// at a time; the first keystroke that searches (the second character) also makes the
// list ready. Reports the first keystroke and the median and 95th percentile of the rest.
void BM_Keystroke(benchmark::State& state)
{
    const QString root = syntheticTree();
    TVXNavigatorPreferencesFactory::setIgnoredFilesAndFoldersString(QStringLiteral("*.o;*.tmp;node_modules;.DS_Store"));
    const QStringList texts = { "notes", "abcdefgh", "readme.md", "p7/d7/ab", "qqzzxx99", "x9q" };
    std::vector<double> later;
    double first = -1;
    qsizetype rows = 0;
    for (auto _ : state) {
        TVXQuickOpenWindowController panel({ root });
        panel.showWindowWithParentWindowLocation(QPoint(400, 40));
        if (!gatherOnce(panel, 60000))
            state.SkipWithError("the tree was not gathered");
        for (const QString& text : texts) {
            panel.searchTextField()->clear();
            for (const QChar c : text) {
                int finished = 0;
                auto* model = panel.searchTableView()->model();
                const auto connection = QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++finished; });
                QElapsedTimer timer;
                timer.start();
                QTest::keyClick(panel.searchTextField(), c.toLatin1());
                const bool searches = panel.currentSearchText().size() >= 2;
                QDeadlineTimer deadline(10000);
                while (searches && finished == 0 && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
                panel.repaint();
                const double ms = timer.nsecsElapsed() / 1e6;
                QObject::disconnect(connection);
                if (!searches)
                    continue;
                rows = panel.numberOfRows();
                if (first < 0)
                    first = ms;
                else
                    later.push_back(ms);
            }
        }
        panel.unhookAndClose();
    }
    std::sort(later.begin(), later.end());
    state.counters["first_ms"] = first;
    if (!later.empty()) {
        state.counters["median_ms"] = later[later.size() / 2];
        state.counters["p95_ms"] = later[std::min(later.size() - 1, size_t(double(later.size()) * 0.95))];
    }
    state.counters["last_rows"] = double(rows);
}
BENCHMARK(BM_Keystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

// Texts typed a character at a time into the panel over the 300,000 files, each key waited
// for until its results are shown (the first key that searches also makes the list ready).
// hold_*: per key, the longest the window's event loop went without a turn from the key to the
// shown results, the key's own handling included; answer_*: the time from the key to the shown
// results.
// Measured on 8 cores shared with other builds (load 10-27), two runs each, 36 keys a run:
//   scoring on the window's thread: hold median 98-113 ms, max 565-626 ms (the first key,
//     which also prepares the list, 360-370 ms); 15-28 keys over 100 ms; answer median
//     98-114 ms; a run at load 30 held every key over 100 ms (median 275 ms, first 1,716 ms);
//   scoring on a worker: hold median 7-8 ms, max 25-33 ms; no key over 100 ms; answer median
//     99-105 ms, max 0.7-0.8 s (the first key, and the first with a "." or a "/", prepare the
//     texts they match against). The results are those of the same scorer in the same order.
void BM_KeyHold(benchmark::State& state)
{
    const QString root = syntheticTree(kManyPaths);
    TVXNavigatorPreferencesFactory::setIgnoredFilesAndFoldersString(QStringLiteral("*.o;*.tmp;node_modules;.DS_Store"));
    bench::StallMeter stalls;
    const QStringList texts = { "notes", "abcdefgh", "readme.md", "p7/d7/ab", "qqzzxx99", "x9q", "ab" };
    std::vector<double> holds, answers;
    double firstHold = -1;
    qsizetype rows = 0;
    for (auto _ : state) {
        TVXQuickOpenWindowController panel({ root });
        panel.showWindowWithParentWindowLocation(QPoint(400, 40));
        if (!gatherOnce(panel, 120000)) {
            state.SkipWithError("the tree was not gathered");
            return;
        }
        for (const QString& text : texts) {
            panel.searchTextField()->clear();
            QCoreApplication::processEvents();
            for (const QChar c : text) {
                // The results are waited for in an event loop, as the program waits: asleep
                // until an event comes, not spinning on a core the worker may need.
                QEventLoop loop;
                auto* model = panel.searchTableView()->model();
                const auto connection = QObject::connect(model, &QAbstractItemModel::modelReset, &loop, &QEventLoop::quit);
                QTimer::singleShot(120000, &loop, &QEventLoop::quit);
                stalls.start();
                QElapsedTimer timer;
                timer.start();
                QTest::keyClick(panel.searchTextField(), c.toLatin1());
                const bool searches = panel.currentSearchText().size() >= 2;
                if (searches)
                    loop.exec();
                // The shown results are painted as the event loop would paint them.
                panel.update();
                QCoreApplication::processEvents();
                const double answer = timer.nsecsElapsed() / 1e6;
                const double hold = stalls.longestMs();
                QObject::disconnect(connection);
                if (!searches)
                    continue;
                rows = panel.numberOfRows();
                if (firstHold < 0)
                    firstHold = hold;
                holds.push_back(hold);
                answers.push_back(answer);
            }
        }
        panel.unhookAndClose();
    }
    const auto percentile = [](std::vector<double> values, double share) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[std::min(values.size() - 1, size_t(double(values.size()) * share))];
    };
    state.counters["keys"] = double(holds.size());
    state.counters["hold_first_ms"] = firstHold;
    state.counters["hold_median_ms"] = percentile(holds, 0.5);
    state.counters["hold_max_ms"] = holds.empty() ? 0.0 : *std::max_element(holds.begin(), holds.end());
    state.counters["answer_median_ms"] = percentile(answers, 0.5);
    state.counters["answer_max_ms"] = answers.empty() ? 0.0 : *std::max_element(answers.begin(), answers.end());
    state.counters["keys_over_100ms"] = double(std::count_if(holds.begin(), holds.end(), [](double h) { return h > 100; }));
    state.counters["last_rows"] = double(rows);
}
BENCHMARK(BM_KeyHold)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
