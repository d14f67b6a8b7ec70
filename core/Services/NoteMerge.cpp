#include "Services/NoteMerge.h"

#include <algorithm>

namespace penwick {

namespace {

// The part of `base` that `changed` replaced: [start, end) of base, by changed's [start, changedEnd).
struct Edit {
    qsizetype start = 0;
    qsizetype end = 0;
    QString replacement;
};

Edit editBetween(const QString& base, const QString& changed)
{
    const qsizetype shorter = std::min(base.size(), changed.size());
    qsizetype prefix = 0;
    while (prefix < shorter && base[prefix] == changed[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && base[base.size() - 1 - suffix] == changed[changed.size() - 1 - suffix])
        ++suffix;
    // Never split a surrogate pair.
    if (prefix > 0 && base[prefix - 1].isHighSurrogate())
        --prefix;
    if (suffix > 0 && base[base.size() - suffix].isLowSurrogate())
        --suffix;
    return { prefix, base.size() - suffix, changed.mid(prefix, changed.size() - suffix - prefix) };
}

QString join(const QString& base, const QString& ours, const QString& theirs, bool* joined, bool apart)
{
    if (joined)
        *joined = true;
    if (ours == theirs || theirs == base)
        return ours;
    if (ours == base)
        return theirs;
    const Edit mine = editBetween(base, ours);
    const Edit other = editBetween(base, theirs);
    const Edit* first = nullptr;
    const Edit* second = nullptr;
    if (other.end <= mine.start) {
        first = &other;
        second = &mine;
    } else if (mine.end <= other.start) {
        first = &mine;
        second = &other;
    }
    // Two replacements touching at one point, with something removed on either side, overlap.
    if (first && first->end == second->start && (first->start < first->end || second->start < second->end))
        first = nullptr;
    if (!first) {
        if (joined)
            *joined = false;
        return theirs + QStringLiteral("\n\n") + ours;
    }
    // Two texts added at one place, neither written to follow the other: a line break between.
    const bool addedAtOnePlace = first->start == first->end && second->start == second->end && first->end == second->start;
    const QString between = apart && addedAtOnePlace && !first->replacement.endsWith(QLatin1Char('\n'))
            && !second->replacement.startsWith(QLatin1Char('\n'))
        ? QStringLiteral("\n")
        : QString();
    return base.left(first->start) + first->replacement + between + base.mid(first->end, second->start - first->end)
        + second->replacement + base.mid(second->end);
}

} // namespace

QString mergeNoteTexts(const QString& base, const QString& ours, const QString& theirs, bool* joined)
{
    return join(base, ours, theirs, joined, false);
}

QString joinNoteTextsWrittenApart(const QString& base, const QString& ours, const QString& theirs)
{
    return join(base, ours, theirs, nullptr, true);
}

} // namespace penwick
