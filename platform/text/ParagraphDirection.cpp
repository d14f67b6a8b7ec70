#include "platform/text/ParagraphDirection.h"

#include "platform/text/CharacterPlaces.h"

#include <QChar>

#include <algorithm>

namespace penwick::platform {

namespace {

bool isIsolate(char16_t c)
{
    return c >= 0x2066 && c <= 0x2069;
}

enum class Strong { None, LeftToRight, RightToLeft, Isolate, End };

// What the character at `i` says of the direction, and where the next one starts: a surrogate
// pair is one character, a lone surrogate a neutral one.
template<typename At>
Strong strongAt(const At& at, int i, int length, int& next)
{
    char32_t c = at(i);
    next = i + 1;
    if (QChar::isHighSurrogate(c) && next < length) {
        const char16_t low = at(next);
        if (QChar::isLowSurrogate(low)) {
            c = QChar::surrogateToUcs4(char16_t(c), low);
            ++next;
        }
    }
    if (QChar::isSurrogate(c))
        return Strong::None;
    switch (QChar::direction(c)) {
    case QChar::DirL:
        return Strong::LeftToRight;
    case QChar::DirR:
    case QChar::DirAL:
        return Strong::RightToLeft;
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return Strong::Isolate;
    default:
        return Strong::None;
    }
}

} // namespace

void ParagraphDirection::scan(QStringView text)
{
    const int n = int(text.size());
    const auto at = [&](int i) { return text[i].unicode(); };
    m_length = n;
    m_read += n;
    m_isolates.clear();
    for (int i = 0; i < n; ++i) {
        if (isIsolate(text[i].unicode()))
            m_isolates.push_back(i);
    }
    m_first = n;
    m_rightToLeft = false;
    int level = 0;
    for (int i = 0, next = 0; i < n; i = next) {
        const Strong strong = strongAt(at, i, n, next);
        if (strong == Strong::Isolate) {
            // Isolates nest; an end without a start is nothing.
            if (text[i].unicode() != 0x2069)
                ++level;
            else if (level > 0)
                --level;
        } else if (strong != Strong::None && level == 0) {
            m_first = i;
            m_rightToLeft = strong == Strong::RightToLeft;
            return;
        }
    }
}

bool ParagraphDirection::edit(int from, int removed, int added, int length, const CharAt& charAt)
{
    if (!editFits(m_length, from, removed, added, length))
        return false;
    // With an isolate before or after the edit, what the first strong character is depends on
    // where each isolate ends.
    const bool hadIsolates = !m_isolates.empty();
    m_read += mendCharacterPlaces(m_isolates, from, removed, added, charAt, isIsolate);
    if (hadIsolates || !m_isolates.empty())
        return false;
    const int delta = added - removed;
    const int oldFirst = m_first;
    m_length = length;
    // A first strong character before the edit and whatever pairs with it stays the first.
    if (oldFirst < from - 1)
        return true;
    const auto at = [&](int i) {
        ++m_read;
        return charAt(i);
    };
    // From the character before the edit, which a new one may pair with. Past the new ones,
    // the text is the old one, moved. A surrogate pair split or joined at either end leaves a
    // half that counts for nothing, read alone.
    int i = std::max(0, from - 1);
    const int settled = from + added;
    bool lookOn = false;
    for (int next = 0; i < length; i = next) {
        if (!lookOn && i >= settled) {
            if (oldFirst >= i - delta) {
                m_first = oldFirst + delta;
                return true;
            }
            lookOn = true; // the first strong character went with the edit
        }
        const Strong strong = strongAt(at, i, length, next);
        if (strong == Strong::LeftToRight || strong == Strong::RightToLeft) {
            m_first = i;
            m_rightToLeft = strong == Strong::RightToLeft;
            return true;
        }
    }
    m_first = length;
    m_rightToLeft = false;
    return true;
}

} // namespace penwick::platform
