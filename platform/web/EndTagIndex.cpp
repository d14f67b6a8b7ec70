/*
 * Records where end tags come so that lookups by name prefix need no new scan. The constructor
 * keeps, for each case-folded name after a "</", its last position, then sorts the names and
 * builds a sparse table of the greatest position over each run of 2^k neighbouring keys.
 * lastEndTag finds the run of keys its folded name begins, reads two table entries and caches each
 * answer under the name as asked.
 */
#include "platform/web/EndTagIndex.h"

#include <algorithm>

namespace penwick::platform {

namespace {

bool endsName(QChar c)
{
    return c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('>');
}

// Case-folded a code point at a time, as a comparison in any letter case folds both sides.
QString folded(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t fold = QChar::toCaseFolded(QChar::surrogateToUcs4(c, text.at(i + 1)));
            out += QChar::fromUcs4(fold);
            ++i;
        } else {
            out += QChar(char16_t(QChar::toCaseFolded(char32_t(c.unicode()))));
        }
    }
    return out;
}

} // namespace

EndTagIndex::EndTagIndex(const QString& html)
{
    QHash<QString, qsizetype> latest;
    const qsizetype n = html.size();
    for (qsizetype at = html.indexOf(QLatin1String("</")); at >= 0; at = html.indexOf(QLatin1String("</"), at + 2)) {
        qsizetype end = at + 2;
        while (end < n && !endsName(html.at(end)))
            ++end;
        // The scan goes left to right and insert replaces, so each name keeps its last position:
        // in "</p>…</P>" the second one wins.
        latest.insert(folded(QStringView(html).sliced(at + 2, end - at - 2)), at);
    }
    m_steps = n;
    m_keys.reserve(size_t(latest.size()));
    for (auto it = latest.cbegin(); it != latest.cend(); ++it)
        m_keys.push_back(it.key());
    std::sort(m_keys.begin(), m_keys.end());
    const size_t count = m_keys.size();
    for (size_t left = count; left > 1; left /= 2)
        m_steps += qint64(count); // the sort, about count times its logarithm
    m_latest.emplace_back(count);
    for (size_t j = 0; j < count; ++j)
        m_latest[0][j] = latest.value(m_keys[j]);
    // Level k has count - 2^k + 1 entries, one per window start; with 5 keys, level 1 has 4 and
    // level 2 has 2.
    for (size_t width = 1; width * 2 <= count; width *= 2) {
        const std::vector<qsizetype>& below = m_latest.back();
        std::vector<qsizetype> level(count - width * 2 + 1);
        m_steps += qint64(level.size());
        for (size_t j = 0; j < level.size(); ++j)
            level[j] = std::max(below[j], below[j + width]);
        m_latest.push_back(std::move(level));
    }
}

qsizetype EndTagIndex::lastEndTag(const QString& name) const
{
    const auto asked = m_asked.constFind(name);
    if (asked != m_asked.cend())
        return *asked;
    // The keys that start with the name lie together in their order.
    m_steps += name.size();
    for (size_t left = m_keys.size(); left > 1; left /= 2)
        ++m_steps; // the binary searches
    const QString key = folded(name);
    const auto first = std::lower_bound(m_keys.cbegin(), m_keys.cend(), key);
    const auto last = std::partition_point(first, m_keys.cend(), [&](const QString& k) { return k.startsWith(key); });
    qsizetype found = -1;
    if (first != last) {
        const size_t from = size_t(first - m_keys.cbegin());
        const size_t count = size_t(last - first);
        size_t level = 0;
        // level ends as the largest k with 2^k ≤ count, and two windows of 2^k, one from the run's
        // start and one ending at its end, overlap to cover the run: 5 keys read level 2 at from
        // and from + 1.
        while ((size_t(2) << level) <= count)
            ++level;
        found = std::max(m_latest[level][from], m_latest[level][from + count - (size_t(1) << level)]);
    }
    m_asked.insert(name, found);
    return found;
}

} // namespace penwick::platform
