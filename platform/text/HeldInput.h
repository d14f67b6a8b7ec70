#pragma once

#include <QTextCursor>

#include <deque>
#include <memory>

class QEvent;
class QTextDocument;

namespace penwick::platform {

// What a person did in a text view while it could not take it yet (a long text still going
// in): the keys, and the places the caret was put, in the order they came, to be done in that
// order once the view can take them.
class HeldInput {
public:
    struct Entry {
        std::unique_ptr<QEvent> event; // a key or an input method's text; none for a caret
        QTextCursor caret;             // where the person put the caret (without an event)
        int anchor = -1;               // or where, while the text still went in
        int position = -1;
    };

    bool isEmpty() const { return m_entries.empty(); }
    // A copy of `event` is kept.
    void holdEvent(const QEvent& event);
    // A caret placed just before is replaced by this one (a drag places many). While the text
    // still goes in, its place is kept as a number: a cursor at the end of the text would move
    // on with it.
    void holdCaret(const QTextCursor& caret, bool textGoingIn);
    // The places kept while the text went in become carets in `document`, which move on with
    // the keys done before them.
    void placeCarets(QTextDocument* document);
    Entry takeFirst();
    // In the order they came, for a look without doing them.
    const std::deque<Entry>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    std::deque<Entry> m_entries;
};

} // namespace penwick::platform
