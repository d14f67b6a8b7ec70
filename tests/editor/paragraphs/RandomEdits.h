#pragma once

#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace penwick::test {

// Edits of a text at places and of sizes picked by a fixed sequence, so that a failure comes
// back on every run.
class RandomEdits {
public:
    explicit RandomEdits(std::uint32_t seed)
        : m_seed(seed)
    {
    }

    // A number below `bound`.
    std::uint32_t next(std::uint32_t bound)
    {
        m_seed = m_seed * 1664525u + 1013904223u;
        return (m_seed >> 8) % bound;
    }

    // A text of `count` of the pieces `piece` gives.
    static QString text(int count, const std::function<QString()>& piece)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += piece();
        return text;
    }

    struct Edit {
        int from = 0;
        int removed = 0;
        QString added;
    };
    // Makes the next edit of `text`: up to `longest` characters replaced by one of the pieces
    // `piece` gives, or by nothing one time in three; all of the text when `whole`.
    Edit apply(QString& text, bool whole, int longest, const std::function<QString()>& piece)
    {
        Edit edit;
        edit.from = whole ? 0 : int(next(std::uint32_t(text.size()) + 1));
        edit.removed = whole ? int(text.size()) : int(next(std::uint32_t(std::min<qsizetype>(text.size() - edit.from, longest)) + 1));
        edit.added = next(3) == 0 ? QString() : piece();
        text.replace(edit.from, edit.removed, edit.added);
        return edit;
    }

private:
    std::uint32_t m_seed;
};

} // namespace penwick::test
