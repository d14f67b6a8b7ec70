#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace penwick::platform {

// How two texts agree: the length of their common start, and of their common end within what
// follows that start (so the two never overlap).
struct SharedEnds {
    qsizetype start = 0;
    qsizetype end = 0;
};

template <typename Char>
SharedEnds sharedEnds(const Char* a, qsizetype aSize, const Char* b, qsizetype bSize)
{
    // Whole stretches are compared first, as memory: texts of megabytes that differ by a key
    // are otherwise compared a character at a time.
    constexpr qsizetype kStretch = 256;
    const qsizetype shorter = std::min(aSize, bSize);
    SharedEnds same;
    while (shorter - same.start >= kStretch && std::memcmp(a + same.start, b + same.start, size_t(kStretch) * sizeof(Char)) == 0)
        same.start += kStretch;
    while (same.start < shorter && a[same.start] == b[same.start])
        ++same.start;
    const qsizetype room = shorter - same.start;
    while (room - same.end >= kStretch
        && std::memcmp(a + aSize - same.end - kStretch, b + bSize - same.end - kStretch, size_t(kStretch) * sizeof(Char)) == 0)
        same.end += kStretch;
    while (same.end < room && a[aSize - 1 - same.end] == b[bSize - 1 - same.end])
        ++same.end;
    return same;
}

// Where `place` in a text of `aSize` lies in a text of `bSize` that agrees with it as `same`
// says (the other text differs in one stretch, as a note another program changed in one place):
// a place before the stretch stays, one after it moves with it, one inside it goes to its end.
inline qsizetype placeAfterChange(const SharedEnds& same, qsizetype aSize, qsizetype bSize, qsizetype place)
{
    if (place <= same.start)
        return place;
    return std::clamp(std::max(place, aSize - same.end) + bSize - aSize, qsizetype(0), bSize);
}

} // namespace penwick::platform
