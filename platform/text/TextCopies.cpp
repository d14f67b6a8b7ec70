#include "platform/text/TextCopies.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstring>

namespace penwick::platform {

struct TextCopies::Slot {
    mutable QMutex mutex;
    QString block;           // written through, ready; null while lent or not made yet
    qsizetype coming = 0;    // the length of a block being readied or lent, else 0
};

namespace {

// Room for what is typed until the next copy.
qsizetype withRoom(qsizetype length)
{
    return length + std::max<qsizetype>(4096, length / 64);
}

} // namespace

TextCopies::TextCopies()
    : m_slot(std::make_shared<Slot>())
{
}

TextCopies::~TextCopies() = default;

void TextCopies::prepare(qsizetype length)
{
    {
        QMutexLocker lock(&m_slot->mutex);
        if (m_slot->block.capacity() >= length || m_slot->coming >= length)
            return;
        m_slot->coming = withRoom(length);
    }
    QtConcurrent::run([slot = m_slot, size = withRoom(length)] {
        QString block(size, Qt::Uninitialized);
        // Writing each page once is the point: its fault is taken here, not by a later copy.
        std::fill(block.begin(), block.end(), QChar());
        QMutexLocker lock(&slot->mutex);
        if (block.capacity() > slot->block.capacity())
            slot->block = std::move(block);
        if (slot->coming == size)
            slot->coming = 0;
    });
}

std::shared_ptr<const QString> TextCopies::copyOf(const QString& text)
{
    return copyOf({ QStringView(text) });
}

std::shared_ptr<const QString> TextCopies::copyOf(std::initializer_list<QStringView> pieces)
{
    qsizetype length = 0;
    for (const QStringView piece : pieces)
        length += piece.size();
    QString block;
    {
        QMutexLocker lock(&m_slot->mutex);
        if (m_slot->block.capacity() >= length) {
            block = std::move(m_slot->block);
            m_slot->block = QString();
            m_slot->coming = std::max(m_slot->coming, block.capacity());
        }
    }
    if (block.isNull()) {
        prepare(length);
        return nullptr;
    }
    block.resize(length);
    QChar* to = block.data();
    for (const QStringView piece : pieces) {
        std::memcpy(static_cast<void*>(to), piece.data(), size_t(piece.size()) * sizeof(QChar));
        to += piece.size();
    }
    const qsizetype lent = block.capacity();
    // The block comes back once the holder is done with it, unless the text has outgrown it
    // meanwhile (a larger one is on its way) or the copies are gone.
    return std::shared_ptr<const QString>(new QString(std::move(block)), [weak = std::weak_ptr<Slot>(m_slot), lent](const QString* copy) {
        std::unique_ptr<QString> owned(const_cast<QString*>(copy));
        const std::shared_ptr<Slot> slot = weak.lock();
        if (!slot)
            return;
        QMutexLocker lock(&slot->mutex);
        if (slot->coming == lent)
            slot->coming = 0;
        if (owned->isDetached() && owned->capacity() > slot->block.capacity())
            slot->block = std::move(*owned);
    });
}

bool TextCopies::isReadyFor(qsizetype length) const
{
    QMutexLocker lock(&m_slot->mutex);
    return m_slot->block.capacity() >= length;
}

} // namespace penwick::platform
