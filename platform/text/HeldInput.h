#pragma once

#include <QTextCursor>

#include <deque>
#include <memory>

class QEvent;

namespace penwick::platform {

// What a person did in a text view while it could not take it yet (a long text still going
// in): the keys, and the places the caret was put, in the order they came, to be done in that
// order once the view can take them.
class HeldInput {
public:
    struct Entry {
        std::unique_ptr<QEvent> event; // a key or an input method's text; none for a caret
        QTextCursor caret;             // where the person put the caret (without an event)
    };

    bool isEmpty() const { return m_entries.empty(); }
    // A copy of `event` is kept.
    void holdEvent(const QEvent& event);
    // Text put in at the caret's place while the text goes in comes after it: the person put
    // it before that text. A caret placed just before replaces that one (a drag places many).
    void holdCaret(QTextCursor caret);
    // The carets held so far move on with text put in at their place from now on, as a caret
    // does with the keys typed at it.
    void letCaretsMoveOnInsert();
    Entry takeFirst();
    void clear() { m_entries.clear(); }

private:
    std::deque<Entry> m_entries;
};

} // namespace penwick::platform
