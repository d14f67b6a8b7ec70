#include "Extensions/RenderArena.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>
#include <new>

namespace penwick::gfmblocks {

namespace {

// Each block is preceded by its size; blocks keep malloc's alignment.
constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t kHeader = kAlign;
constexpr size_t kFirstSlab = size_t(64) << 10;
// A parse of a long text takes slabs this large at once.
constexpr size_t kFirstParseSlab = size_t(1) << 20;

size_t rounded(size_t size)
{
    return (size + kAlign - 1) / kAlign * kAlign;
}

thread_local RenderArena* t_current[2] = { nullptr, nullptr };

size_t& sizeOf(void* block)
{
    return *reinterpret_cast<size_t*>(static_cast<std::byte*>(block) - kHeader);
}

constexpr int slot(RenderArena::Use use)
{
    return use == RenderArena::Use::Parse ? 0 : 1;
}

} // namespace

// The slabs the last parse used, for the next one.
struct SpareSlabs {
    QMutex mutex;
    std::vector<std::unique_ptr<std::byte[]>> data;
    std::vector<size_t> sizes;
};

static SpareSlabs& spareSlabs()
{
    static SpareSlabs spare;
    return spare;
}

RenderArena::RenderArena(Use use)
    : m_use(use)
    , m_previous(t_current[slot(use)])
{
    if (use == Use::Parse) {
        m_mem.calloc = &RenderArena::callocate<Use::Parse>;
        m_mem.realloc = &RenderArena::reallocate<Use::Parse>;
        SpareSlabs& spare = spareSlabs();
        QMutexLocker lock(&spare.mutex);
        for (size_t i = 0; i < spare.data.size(); ++i)
            m_slabs.push_back({ std::move(spare.data[i]), spare.sizes[i] });
        spare.data.clear();
        spare.sizes.clear();
    } else {
        m_mem.calloc = &RenderArena::callocate<Use::Render>;
        m_mem.realloc = &RenderArena::reallocate<Use::Render>;
    }
    m_mem.free = &RenderArena::release;
    t_current[slot(use)] = this;
}

RenderArena::~RenderArena()
{
    t_current[slot(m_use)] = m_previous;
    if (m_use != Use::Parse || m_slabs.empty())
        return;
    // The slabs used are kept (unless another parse kept more meanwhile); those left unused go.
    const size_t used = std::min(m_slab + 1, m_slabs.size());
    size_t total = 0;
    for (size_t i = 0; i < used; ++i)
        total += m_slabs[i].size;
    SpareSlabs& spare = spareSlabs();
    QMutexLocker lock(&spare.mutex);
    size_t spareTotal = 0;
    for (const size_t size : spare.sizes)
        spareTotal += size;
    if (spareTotal >= total)
        return;
    spare.data.clear();
    spare.sizes.clear();
    for (size_t i = 0; i < used; ++i) {
        spare.data.push_back(std::move(m_slabs[i].data));
        spare.sizes.push_back(m_slabs[i].size);
    }
}

cmark_mem* RenderArena::allocator()
{
    return &m_mem;
}

void RenderArena::reset()
{
    // One slab as large as all of them, so that the next render of a block this size fits.
    if (m_slabs.size() > 1) {
        size_t total = 0;
        for (const Slab& slab : m_slabs)
            total += slab.size;
        m_slabs.clear();
        m_slabs.push_back({ std::make_unique_for_overwrite<std::byte[]>(total), total });
    }
    m_slab = 0;
    m_used = 0;
    m_last = nullptr;
}

void* RenderArena::allocate(size_t size)
{
    const size_t need = kHeader + rounded(std::max<size_t>(size, 1));
    // On to the next slab kept (a parse's), or a new one.
    while (m_slab < m_slabs.size() && m_slabs[m_slab].size - m_used < need && m_slab + 1 < m_slabs.size()) {
        ++m_slab;
        m_used = 0;
    }
    if (m_slabs.empty() || m_slabs[m_slab].size - m_used < need) {
        const size_t first = m_use == Use::Parse ? kFirstParseSlab : kFirstSlab;
        const size_t slabSize = std::max(need * 2, m_slabs.empty() ? first : m_slabs.back().size * 2);
        m_slabs.push_back({ std::make_unique_for_overwrite<std::byte[]>(slabSize), slabSize });
        m_slab = m_slabs.size() - 1;
        m_used = 0;
    }
    std::byte* block = m_slabs[m_slab].data.get() + m_used + kHeader;
    m_used += need;
    sizeOf(block) = size;
    m_last = block;
    return block;
}

void* RenderArena::grow(void* block, size_t size)
{
    if (!block)
        return allocate(size);
    if (block == m_last) {
        Slab& slab = m_slabs[m_slab];
        const size_t at = size_t(static_cast<std::byte*>(block) - slab.data.get());
        if (at + rounded(std::max<size_t>(size, 1)) <= slab.size) {
            m_used = at + rounded(std::max<size_t>(size, 1));
            sizeOf(block) = size;
            return block;
        }
    }
    void* moved = allocate(size);
    std::memcpy(moved, block, std::min(sizeOf(block), size));
    return moved;
}

template <RenderArena::Use U>
void* RenderArena::callocate(size_t count, size_t size)
{
    if (size && count > size_t(-1) / 2 / size)
        return nullptr;
    void* block = t_current[slot(U)]->allocate(count * size);
    std::memset(block, 0, count * size);
    return block;
}

template <RenderArena::Use U>
void* RenderArena::reallocate(void* block, size_t size)
{
    return t_current[slot(U)]->grow(block, size);
}

void RenderArena::release(void*)
{
    // Everything goes at reset() or with the arena.
}

} // namespace penwick::gfmblocks
