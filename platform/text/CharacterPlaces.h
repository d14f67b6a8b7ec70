#pragma once

#include <algorithm>
#include <functional>
#include <vector>

namespace penwick::platform {

// Whether an edit of [from, from + removed) into `added` characters can be one of a paragraph
// of `held` characters that it made `length` long.
inline bool editFits(int held, int from, int removed, int added, int length)
{
    return from >= 0 && removed >= 0 && added >= 0 && from + removed <= held && held + added - removed == length;
}

// Where the characters of a paragraph that `matches` lie, in order, after [from, from + removed)
// became `added` new characters, read through `charAt`: those removed go, those after move,
// the new ones come in. Answers how many characters it read.
template<typename Matches>
int mendCharacterPlaces(std::vector<int>& places, int from, int removed, int added,
    const std::function<char16_t(int)>& charAt, const Matches& matches)
{
    const auto removedFrom = std::lower_bound(places.begin(), places.end(), from);
    const auto removedTo = std::lower_bound(removedFrom, places.end(), from + removed);
    for (auto it = removedTo; it != places.end(); ++it)
        *it += added - removed;
    std::vector<int> found;
    for (int i = from; i < from + added; ++i) {
        if (matches(charAt(i)))
            found.push_back(i);
    }
    places.insert(places.erase(removedFrom, removedTo), found.begin(), found.end());
    return added;
}

} // namespace penwick::platform
