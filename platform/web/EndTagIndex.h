#pragma once

#include <QHash>
#include <QString>

#include <vector>

namespace penwick::platform {

// Where the end tags of a markup come, read once, so that whether one of a name comes after a
// place is told without searching the rest of the markup again. A name matches as a search for
// "</" and the name, in any letter case, finds it: the name may be the start of a longer one.
class EndTagIndex {
public:
    explicit EndTagIndex(const QString& html);

    // Where the last "</" followed by `name` (in any letter case) starts; -1 when none does.
    qsizetype lastEndTag(const QString& name) const;
    bool hasEndTagFrom(const QString& name, qsizetype from) const { return lastEndTag(name) >= from; }
    // The characters and entries gone through to build the index and answer so far.
    qint64 steps() const { return m_steps; }

private:
    // What follows each "</" up to a space, "/" or ">", case-folded, in order, and where it
    // last comes; names match the keys they start.
    std::vector<QString> m_keys;
    // m_latest[k][j]: the latest place among the keys j to j + 2^k - 1.
    std::vector<std::vector<qsizetype>> m_latest;
    mutable QHash<QString, qsizetype> m_asked;
    mutable qint64 m_steps = 0;
};

} // namespace penwick::platform
