/*
 * Finds files under a set of root folders whose names fuzzily match a typed pattern, and reports
 * them to a delegate. A search asks a FileGatherer, made on first use, for the file list, and a
 * watcher on each root marks the gatherer stale when something changes. Each delivered list
 * becomes a Request that is scored on the global thread pool against a shared Prepared cache,
 * which leaves out paths hidden by ignore rules. Only one scoring job runs at a time and a newer
 * request replaces one still waiting. A generation counter the worker also holds cancels stale
 * jobs, and results reach the delegate, as start, unsorted update and sorted finish, only while
 * their generation and text are still current.
 */
#include "tools/TVXQuickSearchService.h"

#include "Extensions/StringAdditions.h"
#include "sidebar/FileWatcher.h"
#include "sidebar/FoldersNavigator.h"
#include "sidebar/TVXNavigatorPreferencesFactory.h"
#include "tools/FuzzySearch.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace penwick {


// Navigator rules apply only when no ignore factory is given; with a factory, its test is used
// instead.
TVXQuickSearchService::TVXQuickSearchService(const QStringList& rootUrls, IgnoreTestFactory ignore, QObject* parent)
    : QObject(parent)
    , m_rootUrls(rootUrls)
    , m_navigatorRules(!ignore)
    , m_ignore(std::move(ignore))
{
}

// The running job compares the counter with its own generation, so any other value cancels it, and
// its queued result finds the service gone through the QPointer.
TVXQuickSearchService::~TVXQuickSearchService()
{
    // A search still on the worker stops at its next look.
    m_latest->store(m_generation + 1);
}

void TVXQuickSearchService::updateScopes(const QStringList& rootUrls)
{
    m_rootUrls = rootUrls;
    // Without a gatherer the roots are used when the first search makes one.
    if (m_gatherer) {
        m_gatherer->setRoots(rootUrls);
        watchRoots();
    }
}

void TVXQuickSearchService::searchWithPattern(const QString& text)
{
    m_currentSearchText = text;
    startSearch();
}

void TVXQuickSearchService::startSearch()
{
    if (!m_gatherer)
        initializeMetadataSearch();
    // The list comes back through the gathered signal to metadataQueryCompleted.
    m_gatherer->request();
}

void TVXQuickSearchService::initializeMetadataSearch()
{
    m_gatherer = new platform::FileGatherer(this);
    m_gatherer->setRoots(m_rootUrls);
    connect(m_gatherer, &platform::FileGatherer::gathered, this, &TVXQuickSearchService::metadataQueryCompleted);
    watchRoots();
}

void TVXQuickSearchService::watchRoots()
{
    // The old watchers are dropped before new ones are made for the current roots.
    m_watchers.clear();
    for (const QString& root : m_rootUrls) {
        auto watcher = std::make_unique<FileWatcher>(
            root,
            [gatherer = QPointer<platform::FileGatherer>(m_gatherer)](const QString&, quint32) {
                if (gatherer)
                    gatherer->markStale();
            },
            0.05);
        m_watchers.push_back(std::move(watcher));
    }
}

bool TVXQuickSearchService::isWatching() const
{
    // True also when there are no roots at all.
    return std::all_of(m_watchers.begin(), m_watchers.end(), [](const auto& w) { return w->isReady() || w->isClosed(); });
}

// The gathered list made ready for scoring: the paths the tree can show, with the
// lower-cased text of each match target made on first use. Kept while the list, the
// rules and the roots stay the same, so that a keystroke only scores.
struct TVXQuickSearchService::Prepared {
    // The gathered list; its shared data pointer tells prepare whether a new list has arrived.
    QStringList paths;
    std::optional<QString> ignoredList;
    QStringList roots;
    bool ready = false;
    // Positions in paths of the entries that the rules do not hide, in list order.
    std::vector<qsizetype> indexes;
    // One text list per match target, indexed by the target's value and aligned with indexes, each
    // built the first time that target is searched.
    std::vector<QString> texts[3];
};

// What one search needs, copied so that it can run away from the window's thread.
struct TVXQuickSearchService::Request {
    // The job is cancelled as soon as the shared counter no longer equals this value.
    quint64 generation = 0;
    QStringList paths;
    QStringList roots;
    QString text;
    std::optional<QString> ignoredList;
    IgnoreTest ignored;
};

TVXQuickSearchService::Request TVXQuickSearchService::makeRequest(const QStringList& paths) const
{
    Request request;
    request.paths = paths;
    request.roots = m_rootUrls;
    request.text = m_currentSearchText;
    if (m_navigatorRules)
        request.ignoredList = TVXNavigatorPreferencesFactory::ignoredFilesAndFoldersString();
    // A test of the caller's is made once per search and asked per path.
    if (m_ignore)
        request.ignored = m_ignore();
    return request;
}

void TVXQuickSearchService::metadataQueryCompleted(const QStringList& paths)
{
    // Any search under way is for an older text now.
    m_latest->store(++m_generation);
    // A request still waiting is replaced by this newer list.
    m_waiting.reset();
    // An empty text is answered at once with an empty result, without scoring.
    if (m_currentSearchText.isEmpty()) {
        if (m_delegate)
            m_delegate->searchDidStartWithQueryString(m_currentSearchText);
        if (m_delegate)
            m_delegate->searchDidFinishWithResult({});
        return;
    }
    m_waiting = std::make_unique<Request>(makeRequest(paths));
    m_waiting->generation = m_generation;
    // While a job runs, the request waits and scoringFinished starts it.
    if (!m_scoring)
        scoreNext();
}

void TVXQuickSearchService::scoreNext()
{
    if (!m_waiting)
        return;
    m_scoring = true;
    // Made on first use and then shared with every job, so a later job on the same list reuses the
    // filtering and the texts.
    if (!m_prepared)
        m_prepared = std::make_shared<Prepared>();
    QPointer<TVXQuickSearchService> self(this);
    QThreadPool::globalInstance()->start(
        [self, request = std::move(*m_waiting), prepared = m_prepared, latest = m_latest] {
            const quint64 generation = request.generation;
            std::optional<Outcome> outcome = search(request, *prepared, [&] { return latest->load() != generation; });
            // The service is looked at only on its own thread.
            QMetaObject::invokeMethod(
                qApp,
                [self, generation, outcome = std::move(outcome)]() mutable {
                    if (self)
                        self->scoringFinished(generation, std::move(outcome));
                },
                Qt::QueuedConnection);
        });
    m_waiting.reset();
}

void TVXQuickSearchService::scoringFinished(quint64 generation, std::optional<Outcome> outcome)
{
    m_scoring = false;
    // A text typed since has its own search coming: these results would show under it.
    if (generation == m_generation && outcome && outcome->text == m_currentSearchText) {
        if (m_delegate)
            m_delegate->searchDidStartWithQueryString(m_currentSearchText);
        if (m_delegate)
            m_delegate->searchDidUpdateWithResult(outcome->unsorted);
        if (m_delegate)
            m_delegate->searchDidFinishWithResult(outcome->sorted);
    }
    // Starts the request that came in during this job, if any.
    scoreNext();
}

bool TVXQuickSearchService::isHiddenByRules(const QString& path, const QStringList& rootUrls, const IgnorePattern& rules)
{
    if (rules.isEmpty())
        return false;
    // The innermost root holding the path decides: the tree shows the path under it when no
    // name below it is hidden, even where an outer root hides a folder above it.
    qsizetype below = -1;
    // Example: roots "/a" and "/a/b" and path "/a/b/c/d": if the path is below both, the starts
    // are 3 and 5, the larger wins, and only "c" and "d" are tested. A path equal to a root, with
    // or without the root's trailing slash, is never hidden.
    for (const QString& root : rootUrls) {
        if (path == root || (root.endsWith(u'/') && path.size() > 1 && QStringView(root).chopped(1) == path))
            return false;
        if (FoldersNavigator::isPathBelow(path, root)) {
            const qsizetype start = root.endsWith(u'/') ? root.size() : root.size() + 1;
            below = std::max(below, start);
        }
    }
    if (below < 0)
        return rules.matches(lastPathComponent(path));
    for (const QStringView name : QStringView(path).sliced(below).split(u'/', Qt::SkipEmptyParts)) {
        if (rules.matches(name.toString()))
            return true;
    }
    return false;
}

void TVXQuickSearchService::prepare(const Request& request, Prepared& prepared)
{
    // Filtering is redone only when the list data, its size, the rules or the roots differ.
    if (prepared.ready && prepared.paths.constData() == request.paths.constData() && prepared.paths.size() == request.paths.size()
        && prepared.ignoredList == request.ignoredList && prepared.roots == request.roots)
        return;
    prepared = Prepared { request.paths, request.ignoredList, request.roots, true, {}, {} };
    // Compiled here, for this thread alone.
    const QStringList pieces = request.ignoredList ? TVXNavigatorPreferencesFactory::regexCompatiblePieces(*request.ignoredList) : QStringList();
    const IgnorePattern rules(pieces.join(u'|'), pieces);
    // Names are listed by file name, so a folder's verdict is kept for its other files.
    QHash<QStringView, bool> hiddenFolders;
    prepared.indexes.reserve(size_t(request.paths.size()));
    for (qsizetype i = 0; i < request.paths.size(); ++i) {
        const QString& path = request.paths[i];
        if (!rules.isEmpty()) {
            if (rules.matches(lastPathComponent(path)))
                continue;
            // Example: "/a/b/c.txt" gives "/a/b"; a path without a slash gives an empty folder.
            const QStringView folder = QStringView(path).first(std::max<qsizetype>(path.lastIndexOf(u'/'), 0));
            auto verdict = hiddenFolders.constFind(folder);
            if (verdict == hiddenFolders.constEnd())
                verdict = hiddenFolders.insert(folder, isHiddenByRules(folder.toString(), request.roots, rules));
            if (*verdict)
                continue;
        }
        prepared.indexes.push_back(i);
    }
}

std::optional<TVXQuickSearchService::Outcome> TVXQuickSearchService::search(const Request& request, Prepared& prepared, const Cancelled& cancelled)
{
    Outcome outcome;
    outcome.text = request.text;
    if (request.text.isEmpty())
        return outcome;
    prepare(request, prepared);
    const MatchTarget target = matchTargetFor(request.text);
    // Texts are built when the list for this target does not yet match the kept paths in size.
    std::vector<QString>& texts = prepared.texts[int(target)];
    if (texts.size() != prepared.indexes.size()) {
        texts.clear();
        texts.reserve(prepared.indexes.size());
        for (const qsizetype index : prepared.indexes)
            texts.push_back(matchText(prepared.paths.at(index), target, prepared.roots));
    }
    // Preparing can take long, so cancellation is checked before scoring starts.
    if (cancelled())
        return std::nullopt;
    const QString pattern = request.text.toLower();
    QList<QuickOpenSearchResult>& results = outcome.unsorted;
    for (size_t i = prepared.indexes.size(); i-- > 0;) {
        // Cancellation is checked once every 4096 paths, starting with the first one the loop
        // visits.
        if (i % 4096 == 0 && cancelled())
            return std::nullopt;
        // (at(): a non-const [] would copy the list shared with the gatherer, and the next
        // search would no longer find it prepared.)
        const QString& path = prepared.paths.at(prepared.indexes[i]);
        // The caller's test runs here, after the cached filtering, because it is made anew for
        // every request.
        if (request.ignored && request.ignored(path))
            continue;
        const double score = FuzzySearch::score(texts[i], pattern, 0.7);
        // Only scores above kThreshold are kept.
        if (score > kThreshold)
            results.append(QuickOpenSearchResult(path, float(score)));
    }
    outcome.sorted = results;
    std::stable_sort(outcome.sorted.begin(), outcome.sorted.end(), [](const QuickOpenSearchResult& a, const QuickOpenSearchResult& b) {
        if (a.score() != b.score())
            return a.score() > b.score();
        // Equal scores put the shorter last path component first: "a.md" before "abc.md"; the
        // stable sort keeps the loop's order among names of equal length.
        return lastPathComponent(a.fullPath()).size() < lastPathComponent(b.fullPath()).size();
    });
    return outcome;
}

QList<QuickOpenSearchResult> TVXQuickSearchService::populateSearchResultsFromArray(const QStringList& paths)
{
    if (m_currentSearchText.isEmpty())
        return {};
    // The kept preparation belongs to the worker while it scores.
    if (!m_prepared)
        m_prepared = std::make_shared<Prepared>();
    Prepared own;
    // While a job holds the shared preparation, a throwaway one is used here, so the two never
    // touch the same cache.
    Prepared& prepared = m_scoring ? own : *m_prepared;
    // Never cancelled, so the outcome always has a value.
    std::optional<Outcome> outcome = search(makeRequest(paths), prepared, [] { return false; });
    if (m_delegate)
        m_delegate->searchDidUpdateWithResult(outcome->unsorted);
    return outcome->sorted;
}

TVXQuickSearchService::MatchTarget TVXQuickSearchService::matchTargetFor(const QString& stringToMatch)
{
    // A slash decides before a dot: "src/ma.c" matches the path below a root, "main.c" the name
    // with extension and "main" the name.
    if (stringToMatch.contains(u'/'))
        return MatchTarget::PathBelowRoot;
    if (stringToMatch.contains(u'.'))
        return MatchTarget::NameWithExtension;
    return MatchTarget::Name;
}

QString TVXQuickSearchService::matchText(const QString& path, MatchTarget target, const QStringList& rootUrls)
{
    switch (target) {
    case MatchTarget::Name:
        return fileName(path).toLower();
    case MatchTarget::NameWithExtension:
        return lastPathComponent(path).toLower();
    case MatchTarget::PathBelowRoot:
        for (const QString& root : rootUrls) {
            if (root.isEmpty())
                continue;
            // A slash is added so that root "/a" does not match "/ab/x"; with root "/a",
            // "/a/src/x.md" gives "src/x.md".
            const QString folder = root.endsWith(u'/') ? root : root + u'/';
            if (path.startsWith(folder) && path.size() > folder.size())
                return path.mid(folder.size()).toLower();
        }
        // A path under no root is matched whole.
        return path.toLower();
    }
    return QString();
}

double TVXQuickSearchService::getScore(const QString& path, const QString& stringToMatch, const QStringList& rootUrls)
{
    // One path is scored as search scores it, but without the threshold.
    return FuzzySearch::score(matchText(path, matchTargetFor(stringToMatch), rootUrls), stringToMatch.toLower(), 0.7);
}

} // namespace penwick
