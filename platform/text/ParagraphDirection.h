#pragma once

#include <QStringView>

#include <functional>
#include <vector>

namespace penwick::platform {

// Whether a paragraph reads from right to left, as QString::isRightToLeft() tells it: from its
// first strong character outside any isolate. Kept from one layout of a long paragraph to the
// next and mended around each edit: in a long run of neutral characters (brackets, digits,
// quotation marks) the search for that character would go through all of them at every key.
class ParagraphDirection {
public:
    using CharAt = std::function<char16_t(int)>;

    // Finds it in all of `text`.
    void scan(QStringView text);
    // After [from, from + removed) of the paragraph became `added` new characters, making it
    // `length` long: reads through `charAt` from the edit on, up to the first strong character
    // or the place where the text is the old one again. Answers false, leaving the paragraph
    // to be scanned anew, when it does not follow the paragraph it holds or when the paragraph
    // held or holds an isolate, whose reach it does not follow.
    bool edit(int from, int removed, int added, int length, const CharAt& charAt);

    bool isRightToLeft() const { return m_rightToLeft; }
    // The length of the paragraph it is of.
    int length() const { return m_length; }
    // How many characters scans and mends have read so far.
    qint64 readCharacters() const { return m_read; }

private:
    int m_first = 0; // where the first strong character lies; the length when there is none
    bool m_rightToLeft = false;
    std::vector<int> m_isolates; // where the isolates and their ends lie, in order
    int m_length = 0;
    qint64 m_read = 0;
};

} // namespace penwick::platform
