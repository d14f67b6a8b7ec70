#pragma once

#include <QString>

#include <initializer_list>
#include <memory>

namespace penwick::platform {

// Copies of a long text for work on other threads, made into memory readied ahead.
// A worker that shares the text makes the next key copy all of it, and a copy into fresh memory
// faults on every page it writes: on some machines that costs ten times the copy itself, a
// third of a second for 30 MB. So the block for a copy is written once, on a worker, and it
// comes back for the next copy once its holder is done with it.
class TextCopies {
public:
    TextCopies();
    ~TextCopies();
    TextCopies(const TextCopies&) = delete;
    TextCopies& operator=(const TextCopies&) = delete;

    // Readies, on a worker, a block for a text of `length` units and some more typed into it,
    // unless one as large is ready, on its way, or lent.
    void prepare(qsizetype length);
    // A copy of `text` that shares nothing with it, made into the readied block; null when no
    // block is ready or the text has outgrown it (one is then readied).
    std::shared_ptr<const QString> copyOf(const QString& text);
    // The same for the pieces joined, in order.
    std::shared_ptr<const QString> copyOf(std::initializer_list<QStringView> pieces);
    // A block is ready for a text of `length` units.
    bool isReadyFor(qsizetype length) const;

private:
    struct Slot;
    std::shared_ptr<Slot> m_slot;
};

} // namespace penwick::platform
