#pragma once

#include "preview/TextCount.h"

#include <QString>

#include <optional>
#include <vector>

namespace penwick {

// Counts a page again after an update by walking only the nodes of its body that changed: the
// page's side (script()) numbers the body's top-level nodes, watches them for changes and
// sends only the trees of nodes it has not sent before; this side keeps their counts.
class PageTextCount {
public:
    // The application-world script whose answer count() reads.
    static const QString& script();
    // Makes the page's side forget what it sent, so that its next answer holds every node.
    static const QString& resetScript();

    // The page's counts from an answer of script(); nothing when the answer refers to nodes
    // this side was never given (the page was counted by someone else): reset and ask again.
    std::optional<DOMNodeTextCount> count(const QString& answer);

    // How many nodes' counts are kept (the page's body and what was forgotten since the last
    // tidying).
    qsizetype keptNodes() const { return m_ids.size(); }

private:
    // The sum of the kept counts of the nodes numbered from `from` to `to`; nothing unless
    // every one of them is kept.
    std::optional<DOMNodeTextCount> sumOf(qint64 from, qint64 to) const;
    void forget();

    QString m_page; // the page's token: a new page starts from nothing
    // The nodes' numbers in ascending order (the page numbers new nodes upwards) and the sums of
    // their counts before each: a run of unchanged nodes, which is most of a page of thousands,
    // is added up in two look-ups, not node by node at each update.
    std::vector<qint64> m_ids;
    std::vector<DOMNodeTextCount> m_sums; // m_sums[i]: the sum of the counts of m_ids[0..i)
};

} // namespace penwick
