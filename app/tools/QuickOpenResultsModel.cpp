/*
 * Exposes a flat list of quick-open results to a view. reload() swaps in a new result set and
 * resets the model. data() derives the display name, path text, icon and match ranges from each
 * result's full path on demand. Icons are cached by path and pruned on each reload.
 */
#include "tools/QuickOpenResultsModel.h"

#include "Extensions/StringAdditions.h"
#include "platform/FileIcons.h"
#include "platform/VisibleText.h"
#include "tools/QuickOpenText.h"

namespace penwick {

void QuickOpenResultsModel::reload(const QList<QuickOpenSearchResult>& results, const QString& typedText, const QStringList& rootUrls)
{
    beginResetModel();
    m_results = results;
    m_typedText = typedText;
    m_rootUrls = rootUrls;
    // Icons are looked up for the rows painted, and kept only while they are listed.
    QHash<QString, QIcon> kept;
    for (const QuickOpenSearchResult& result : m_results) {
        const auto it = m_icons.constFind(result.fullPath());
        if (it != m_icons.constEnd())
            kept.insert(it.key(), it.value());
    }
    // Icons for paths no longer listed are dropped here; those still listed keep their cached
    // icon.
    m_icons.swap(kept);
    endResetModel();
}

int QuickOpenResultsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_results.size());
}

QVariant QuickOpenResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_results.size())
        return {};
    const QString path = m_results[index.row()].fullPath();
    switch (role) {
    case Qt::DisplayRole:
        return platform::visibleText(lastPathComponent(path));
    case Qt::DecorationRole: {
        // Looked up the first time a row asks for its icon, then served from the cache until a
        // reload drops the path.
        auto it = m_icons.find(path);
        if (it == m_icons.end())
            it = m_icons.insert(path, platform::iconForFile(path));
        return it.value();
    }
    case FullPathRole:
        return path;
    case PathTextRole:
        return platform::visibleText(quickOpenPathText(path, m_rootUrls));
    case HighlightsRole: {
        // Found in the name itself, marked where its characters show.
        const QString name = lastPathComponent(path);
        QList<qsizetype> shownAt;
        platform::visibleText(name, &shownAt);
        // The ranges are computed on the raw name, then mapped to positions in the visible text
        // that the Display role shows.
        QList<QuickOpenTextRange> ranges = quickOpenHighlightRanges(name, m_typedText);
        for (QuickOpenTextRange& range : ranges) {
            // The end is read before start is overwritten, because it needs the original start.
            // Indices past the map fall back to its last entry.
            const qsizetype end = shownAt.value(range.start + range.length, shownAt.last());
            range.start = int(shownAt.value(range.start, shownAt.last()));
            range.length = int(end - range.start);
        }
        return QVariant::fromValue(ranges);
    }
    default:
        return {};
    }
}

} // namespace penwick
