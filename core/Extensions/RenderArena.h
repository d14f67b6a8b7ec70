#pragma once

#include <cmark-gfm.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace penwick::gfmblocks {

// Memory for cmark while it parses a text or renders its tree, handed out from slabs and given
// back all at once: frees cost nothing, and no call of the system allocator is made per node.
// - An arena for rendering serves one node after another: what a render takes comes from a
//   slab that the next render uses again (reset()), and the output buffer, which grows at the
//   top of the slab, grows in place. Rendering a document block by block then costs no copies
//   as a block's HTML grows.
// - An arena for parsing holds a parser and its tree; the tree must be dropped before the
//   arena. Its slabs are kept for the next parse when it ends (those it used, so that a small
//   parse gives back what a large one took): a text parsed whole again does not take fresh
//   memory from the system, which costs more than the parse (every new page faults).
// cmark's allocator carries no context: an arena is its thread's, for its use, while it lives,
// and one for rendering must not serve the parser's tree (the renderer allocates through the
// tree's allocator too). Nothing it handed out may be used after reset() or its end.
class RenderArena {
public:
    enum class Use { Parse, Render };

    explicit RenderArena(Use use = Use::Render);
    ~RenderArena();
    RenderArena(const RenderArena&) = delete;
    RenderArena& operator=(const RenderArena&) = delete;

    cmark_mem* allocator();
    void reset();

private:
    template <Use U>
    static void* callocate(size_t count, size_t size);
    template <Use U>
    static void* reallocate(void* block, size_t size);
    static void release(void* block);
    void* allocate(size_t size);
    void* grow(void* block, size_t size);

    struct Slab {
        std::unique_ptr<std::byte[]> data;
        size_t size = 0;
    };
    Use m_use;
    std::vector<Slab> m_slabs;
    size_t m_slab = 0; // the slab handed out from
    size_t m_used = 0; // in that slab
    std::byte* m_last = nullptr; // the block handed out last, which may grow in place
    RenderArena* m_previous = nullptr;
    cmark_mem m_mem;
};

} // namespace penwick::gfmblocks
