/*
 * Queues copies of held events and caret placements in arrival order; carets held while text goes
 * in stay as numbers until placeCarets() turns them into cursors.
 */
#include "platform/text/HeldInput.h"

#include <QEvent>
#include <QTextDocument>

#include <algorithm>

namespace penwick::platform {

void HeldInput::holdEvent(const QEvent& event)
{
    m_entries.push_back({ std::unique_ptr<QEvent>(event.clone()), QTextCursor() });
}

void HeldInput::holdCaret(const QTextCursor& caret, bool textGoingIn)
{
    Entry entry { nullptr, textGoingIn ? QTextCursor() : caret, textGoingIn ? caret.anchor() : -1,
        textGoingIn ? caret.position() : -1 };
    // A trailing entry without an event is a caret, so consecutive placements keep only the last.
    if (!m_entries.empty() && !m_entries.back().event)
        m_entries.back() = std::move(entry);
    else
        m_entries.push_back(std::move(entry));
}

void HeldInput::placeCarets(QTextDocument* document)
{
    for (Entry& entry : m_entries) {
        if (entry.event || entry.position < 0)
            continue;
        // Places clamp to characterCount() - 1: in a 100-character text, 120 becomes 100.
        const int end = document->characterCount() - 1;
        entry.caret = QTextCursor(document);
        entry.caret.setPosition(std::min(entry.anchor, end));
        entry.caret.setPosition(std::min(entry.position, end), QTextCursor::KeepAnchor);
        // Cleared so that a later call skips this entry.
        entry.anchor = entry.position = -1;
    }
}

HeldInput::Entry HeldInput::takeFirst()
{
    Entry first = std::move(m_entries.front());
    m_entries.pop_front();
    return first;
}

} // namespace penwick::platform
