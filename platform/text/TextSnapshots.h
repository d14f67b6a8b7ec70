#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace penwick::platform {

// The text of a view as it is at a moment, for readers on other threads (a save, a parse).
// Such a reader must never hold the view's own text: the next key would find it shared and
// copy all of it, into fresh memory, on the window's thread (seconds for 30 MB on a busy
// machine). So readers get a second copy, the mirror, kept apart from the view's text and
// brought up to date only when a reader asks: by the changes made since (typing at the end
// costs next to nothing), or, when those would cost more, by one copy into the mirror's
// memory, which is written already. While a reader still holds the mirror, the next reader's
// copy is made on its own thread, from the mirror and the changes since.
class TextSnapshots {
public:
    // The text was replaced whole by `text`. With `adopt`, `text` (which must not be the view's
    // own string) becomes the mirror; otherwise the first reader's copy is made when asked for.
    void reset(const QString& text, bool adopt);
    // [position, position + removed) of the text became `added`.
    void changed(qsizetype position, qsizetype removed, const QString& added);
    // The text changed in a way not told: the mirror is copied whole when next asked for.
    void changedWhole();
    // The text as it is now (`current`, the view's own), made when called, on any thread.
    std::function<QString()> later(const QString& current);
    // A reader can be given the text without a copy of all of it on this thread.
    bool isReady() const { return m_hasMirror; }
    // Copies of the whole text made on this thread (into fresh memory or the mirror's).
    int wholeCopies() const { return m_wholeCopies; }

private:
    struct Change {
        qsizetype position;
        qsizetype removed;
        QString added;
    };
    void copyIntoMirror(const QString& current, bool fresh);
    void forget();

    QString m_mirror;
    bool m_hasMirror = false;
    quint64 m_version = 0;       // of the text: one more at each change
    quint64 m_mirrorVersion = 0; // the version the mirror holds
    // The changes from the mirror's version on; none kept when there is no mirror.
    std::vector<Change> m_changes;
    qsizetype m_changedUnits = 0; // added and removed in them
    bool m_changesComplete = true; // false once some were not kept (too many)
    int m_wholeCopies = 0;
};

} // namespace penwick::platform
