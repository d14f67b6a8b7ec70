#include "platform/text/HeldInput.h"

#include <QEvent>

namespace penwick::platform {

void HeldInput::holdEvent(const QEvent& event)
{
    m_entries.push_back({ std::unique_ptr<QEvent>(event.clone()), QTextCursor() });
}

void HeldInput::holdCaret(QTextCursor caret)
{
    caret.setKeepPositionOnInsert(true);
    if (!m_entries.empty() && !m_entries.back().event)
        m_entries.back().caret = caret;
    else
        m_entries.push_back({ nullptr, caret });
}

void HeldInput::letCaretsMoveOnInsert()
{
    for (Entry& entry : m_entries) {
        if (!entry.event)
            entry.caret.setKeepPositionOnInsert(false);
    }
}

HeldInput::Entry HeldInput::takeFirst()
{
    Entry first = std::move(m_entries.front());
    m_entries.pop_front();
    return first;
}

} // namespace penwick::platform
