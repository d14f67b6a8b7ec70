#include "platform/text/TextSnapshots.h"

#include <algorithm>
#include <cstring>

namespace penwick::platform {

namespace {

// Past this many changes kept for the mirror, it is copied whole when next asked for.
constexpr std::size_t kMostChanges = 1 << 16;

// Room for what is typed until the next copy, so that it goes in where the copy lies.
qsizetype withRoom(qsizetype length)
{
    return length + std::max<qsizetype>(4096, length / 64);
}

} // namespace

void TextSnapshots::reset(const QString& text, bool adopt)
{
    ++m_version;
    forget();
    m_hasMirror = adopt;
    m_mirror = adopt ? text : QString();
    m_mirrorVersion = m_version;
}

void TextSnapshots::changed(qsizetype position, qsizetype removed, const QString& added)
{
    ++m_version;
    if (!m_hasMirror || !m_changesComplete)
        return;
    m_changes.push_back(Change { position, removed, added });
    m_changedUnits += removed + added.size();
    if (m_changes.size() > kMostChanges || m_changedUnits > std::max<qsizetype>(m_mirror.size(), 1 << 20)) {
        forget();
        m_changesComplete = false;
    }
}

void TextSnapshots::changedWhole()
{
    ++m_version;
    forget();
    m_changesComplete = false;
}

void TextSnapshots::forget()
{
    m_changes.clear();
    m_changes.shrink_to_fit();
    m_changedUnits = 0;
    m_changesComplete = true;
}

void TextSnapshots::copyIntoMirror(const QString& current, bool fresh)
{
    ++m_wholeCopies;
    if (fresh || m_mirror.capacity() < current.size()) {
        QString mirror;
        mirror.reserve(withRoom(current.size()));
        m_mirror = std::move(mirror);
    }
    m_mirror.resize(current.size());
    std::memcpy(m_mirror.data(), current.constData(), std::size_t(current.size()) * sizeof(QChar));
}

std::function<QString()> TextSnapshots::later(const QString& current)
{
    if (m_hasMirror && m_mirrorVersion == m_version)
        return [text = m_mirror] { return text; };
    if (m_hasMirror && m_mirror.isDetached()) {
        // No reader holds it: brought up to date here, by the changes when they cost less than
        // a copy of the whole (each moves what follows it).
        bool replay = m_changesComplete;
        qsizetype cost = 0;
        for (const Change& change : m_changes)
            cost += std::max<qsizetype>(0, m_mirror.size() - change.position) + change.added.size();
        replay = replay && cost <= current.size();
        if (replay) {
            for (const Change& change : m_changes)
                m_mirror.replace(change.position, change.removed, change.added);
        }
        if (!replay || m_mirror.size() != current.size())
            copyIntoMirror(current, false);
        m_mirrorVersion = m_version;
        forget();
        return [text = m_mirror] { return text; };
    }
    if (m_hasMirror && m_changesComplete) {
        // A reader holds it still: the copy is made on the thread that asks for the text,
        // from the mirror (which nobody changes while it is shared) and the changes since.
        return [base = m_mirror, changes = m_changes] {
            QString text = base;
            for (const Change& change : changes)
                text.replace(change.position, change.removed, change.added);
            return text;
        };
    }
    // No mirror to start from: a copy of the whole text, here.
    copyIntoMirror(current, true);
    m_hasMirror = true;
    m_mirrorVersion = m_version;
    forget();
    return [text = m_mirror] { return text; };
}

} // namespace penwick::platform
