/*
 * Turns a C string into per-type lists of Markdown elements and owns the storage behind them. The
 * text is first copied into a parse buffer without UTF-8 continuation bytes and with "\n\n"
 * appended. A reference pass and then a document pass run over it through runPass, which builds
 * each pass's text from a span list, and rawBlockPasses then parses nested span lists one level at
 * a time. addElement maps each element from pass-text positions back to buffer positions, and the
 * caller gets the list heads inside a ParseResult whose two pools own every element. Memo tables,
 * queues and buffers live in per-thread storage that later parses reuse, and a reparse with
 * mdh_parse_memory restarts the document pass at the first earlier block the edit can affect.
 */
#include "mdh_parser.h"

#include "mdh_definitions.h"

#include <algorithm>
#include <cstddef>
#include <cctype>
#include <cstdio>

namespace penwick {

namespace mdh {

// ---------------------------------------------------------------------------
// Memo table.

// The parser has no way to report a failed allocation: it ends the process.
static void *orDie(void *p)
{
    if (!p) {
        std::fputs("mdh_parser: out of memory\n", stderr);
        std::abort();
    }
    return p;
}

// Keys pack a rule id in the high 32 bits and a position in the low 32. Ids below kDenseIds at
// positions from m_base up use a paged direct index; anything else, including positions before the
// base, goes to the hash table. In the index, each slot holds 0 for no entry or an entry number
// plus one. Entries live in pages of kEntryPageSize, numbered in creation order, and those pages
// stay allocated across clear().
MemoEntry &MemoTable::insert(std::uint64_t key)
{
    const std::uint32_t id = static_cast<std::uint32_t>(key >> 32);
    const std::uint32_t pos = static_cast<std::uint32_t>(key);
    if (id >= kDenseIds || pos < m_base)
        return insertHashed(key);
    // The per-id vectors grow when an id is first used. An extent of 0 means there is nothing of
    // that id to clear.
    if (id >= m_dense.size()) {
        m_dense.resize(id + 1);
        m_extent.resize(id + 1, 0);
    }
    std::vector<std::uint32_t *> &pages = m_dense[id];
    const std::size_t rel = pos - m_base;
    // The position relative to the base picks the page (rel >> kIndexPageBits) and the slot within
    // it (rel masked with kIndexPageSize - 1).
    const std::size_t page = rel >> kIndexPageBits;
    if (page >= pages.size())
        pages.resize(page + 1, nullptr);
    if (!pages[page]) {
        pages[page] = static_cast<std::uint32_t *>(orDie(std::calloc(kIndexPageSize, sizeof(std::uint32_t))));
        ++m_indexPages;
    }
    std::uint32_t &slot = pages[page][rel & (kIndexPageSize - 1)];
    if (slot == 0) {
        const std::size_t n = m_entryCount;
        // A new entry page is allocated only when entry n falls past the pages already held; after
        // a clear the old pages are filled again.
        if ((n >> kEntryPageBits) >= m_entryPages.size())
            m_entryPages.push_back(static_cast<MemoEntry *>(orDie(std::malloc(kEntryPageSize * sizeof(MemoEntry)))));
        entryAt(n) = MemoEntry{};
        // The first kFirstEntries entries also record their id and rel, so a short block can clear
        // exactly those slots.
        if (n < kFirstEntries)
            m_first.push_back((static_cast<std::uint64_t>(id) << 32) | rel);
        ++m_entryCount;
        // The slot stores the count, which is the new index plus one, so 0 keeps meaning empty.
        // The id's extent grows to cover rel for clear().
        slot = static_cast<std::uint32_t>(m_entryCount);
        if (rel >= m_extent[id])
            m_extent[id] = rel + 1;
    }
    return entryAt(slot - 1);
}

// Open addressing with linear probing. A slot counts as occupied only when its generation equals
// m_generation, so slots from earlier generations read as free.
MemoEntry &MemoTable::insertHashed(std::uint64_t key)
{
    if (MemoEntry *e = findHashed(key))
        return *e;
    // Keeps the load below one half. On an empty table the first insert sees (0 + 1) * 2 >= 0 and
    // grows it to 1024 slots. At 1024 slots the table doubles when the 512th key would go in.
    if ((m_count + 1) * 2 >= m_slots.size())
        grow();
    // Keys are stored plus one, and slotFor and grow() work on that stored value.
    const std::uint64_t stored = key + 1;
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = slotFor(stored);
    while (m_slots[i].generation == m_generation)
        i = (i + 1) & mask;
    ++m_count;
    m_slots[i] = HashSlot{};
    m_slots[i].key = stored;
    m_slots[i].generation = m_generation;
    return m_slots[i].entry;
}

// Ctx::commit calls this with the position it committed at, which becomes the base for dense keys.
// Entries are dropped, but index and entry pages are kept.
void MemoTable::clear(std::uint32_t base)
{
    m_peak = std::max(m_peak, m_entryCount + m_count);
    // A short block clears the slots it used one by one; a long one zeroes
    // everything below each rule's extent.
    if (m_entryCount <= kFirstEntries) {
        for (const std::uint64_t where : m_first) {
            const std::size_t rel = static_cast<std::uint32_t>(where);
            m_dense[where >> 32][rel >> kIndexPageBits][rel & (kIndexPageSize - 1)] = 0;
        }
        // In a short block, every slot set is listed in m_first, because that list holds every
        // entry while m_entryCount is at most kFirstEntries.
        std::fill(m_extent.begin(), m_extent.end(), 0);
    }
    // The loop condition skips this sweep for a short block. A long block zeroes each id's index
    // pages only up to its extent; an extent of one and a half pages zeroes one whole page and
    // half of the next.
    for (std::size_t id = 0; m_entryCount > kFirstEntries && id < m_dense.size(); ++id) {
        const std::size_t extent = m_extent[id];
        for (std::size_t page = 0; page * kIndexPageSize < extent; ++page) {
            if (std::uint32_t *slots = m_dense[id][page])
                std::memset(slots, 0, std::min(kIndexPageSize, extent - page * kIndexPageSize) * sizeof(std::uint32_t));
        }
        m_extent[id] = 0;
    }
    m_first.clear();
    m_entryCount = 0;
    m_base = base;
    // With no hashed entries the generation need not move. Otherwise, bumping it frees every hash
    // slot at once without touching them.
    if (m_count == 0)
        return;
    m_count = 0;
    if (++m_generation == 0) {
        // After four billion blocks the stamps come round again: start from empty slots.
        std::fill(m_slots.begin(), m_slots.end(), HashSlot{});
        m_generation = 1;
    }
}

// Counts capacities, not contents, so the figure is what the table holds on to. PassStorage::bytes
// adds it when deciding whether thread storage is kept.
std::size_t MemoTable::bytes() const
{
    std::size_t n = m_slots.capacity() * sizeof(HashSlot) + m_entryPages.size() * kEntryPageSize * sizeof(MemoEntry)
        + m_indexPages * kIndexPageSize * sizeof(std::uint32_t);
    for (const auto &pages : m_dense)
        n += pages.capacity() * sizeof(std::uint32_t *);
    return n;
}

// Frees the index and entry pages and drops all vector capacity. With no hash slots left, the next
// insertHashed starts by calling grow().
void MemoTable::release()
{
    for (auto &pages : m_dense) {
        for (std::uint32_t *page : pages)
            std::free(page);
    }
    std::vector<std::vector<std::uint32_t *>>().swap(m_dense);
    std::vector<std::size_t>().swap(m_extent);
    std::vector<std::uint64_t>().swap(m_first);
    m_indexPages = 0;
    for (MemoEntry *page : m_entryPages)
        std::free(page);
    std::vector<MemoEntry *>().swap(m_entryPages);
    m_entryCount = 0;
    std::vector<HashSlot>().swap(m_slots);
    m_base = 0;
    m_shift = 64;
    m_count = 0;
    m_generation = 1;
}

// Doubles the table, or starts it at 1024 slots, and re-inserts only the live slots. m_shift
// becomes 64 minus the base-2 logarithm of the slot count: 54 for 1024 slots.
void MemoTable::grow()
{
    std::vector<HashSlot> old;
    old.swap(m_slots);
    m_slots.assign(old.empty() ? 1024 : old.size() * 2, HashSlot{});
    m_shift = 64;
    for (std::size_t n = m_slots.size(); n > 1; n >>= 1)
        --m_shift;
    // The live generation is read before the reset. Entries of older generations are dropped
    // rather than copied, and the new table starts over at generation 1.
    const std::uint32_t live = m_generation;
    m_generation = 1;
    const std::size_t mask = m_slots.size() - 1;
    for (const HashSlot &e : old) {
        if (e.generation != live)
            continue;
        std::size_t i = slotFor(e.key);
        while (m_slots[i].generation == m_generation)
            i = (i + 1) & mask;
        m_slots[i] = e;
        m_slots[i].generation = m_generation;
    }
}

// Starts at 128 and doubles until needed fits: a need of 300 on an empty buffer goes 128, 256,
// 512. realloc may move the data, so pointers into m_data are stale afterwards.
void ThunkBuffer::grow(std::size_t needed)
{
    std::size_t capacity = m_capacity ? m_capacity : 128;
    while (capacity < needed)
        capacity *= 2;
    m_data = static_cast<Thunk *>(orDie(std::realloc(m_data, capacity * sizeof(Thunk))));
    m_capacity = capacity;
}

// ---------------------------------------------------------------------------
// Storage kept between passes and parses.

std::size_t PassStorage::bytes() const
{
    // offset, length and lastRealEnd are filled together, so offset's capacity stands for all
    // three. parse() compares the total with kKeptStorageBytes after each parse.
    return map.spans.capacity() * sizeof(mdh_Element *) + 3 * map.offset.capacity() * sizeof(std::uint64_t)
        + text.capacity() + softEnds.capacity() * sizeof(std::int32_t)
        + (queue.capacity() + memoActions.capacity()) * sizeof(Thunk) + memo.bytes()
        + visits.capacity() * sizeof(visits[0]) + values.capacity() * sizeof(mdh_Element *) + buffer.capacity()
        + strips.capacity() * sizeof(std::uint32_t);
}

void PassStorage::release()
{
    // Swapping with empty containers gives their memory back, which clear() would not.
    SpanMap().spans.swap(map.spans);
    std::vector<std::uint64_t>().swap(map.offset);
    std::vector<std::uint64_t>().swap(map.length);
    std::vector<std::uint64_t>().swap(map.lastRealEnd);
    std::string().swap(text);
    std::vector<std::int32_t>().swap(softEnds);
    queue.release();
    memo.release();
    memoActions.release();
    std::vector<std::pair<std::int32_t, std::uint64_t>>().swap(visits);
    std::vector<mdh_Element *>().swap(values);
    std::string().swap(buffer);
    std::vector<std::uint32_t>().swap(strips);
}

// A thread's storage stays between parses unless it grew beyond this.
constexpr std::size_t kKeptStorageBytes = 32u << 20;

static PassStorage &threadStorage()
{
    // One PassStorage per thread: parses on different threads share nothing here, and each parse
    // reuses what the previous parse on its thread left.
    static thread_local PassStorage storage;
    return storage;
}

// ---------------------------------------------------------------------------
// Element pool.

void *ElementPool::allocate(std::size_t bytes)
{
    // Sizes round up to 16, so a 40-byte request takes 48.
    bytes = (bytes + 15) & ~std::size_t(15);
    // When the current chunk lacks room, a new one is started and the rest of the old one stays
    // unused. Chunks are linked newest first and freed only by release().
    if (!head || head->size - head->used < bytes) {
        std::size_t size = std::max(nextChunkSize, bytes + 64);
        // The extra 16 bytes cover the gap between the Chunk header and the 16-aligned start of
        // data computed below.
        auto *chunk = static_cast<Chunk *>(orDie(std::malloc(sizeof(Chunk) + 16 + size)));
        chunk->next = head;
        chunk->size = size;
        chunk->used = 0;
        head = chunk;
        // Chunk sizes double from 16 KiB until they reach 1 MiB and then stay there. A larger
        // request gets a chunk of its own size plus 64.
        if (nextChunkSize < (1u << 20))
            nextChunkSize *= 2;
    }
    // Data starts at the header size rounded up to 16, and every size handed out is a multiple of
    // 16, so offsets from that start stay multiples of 16.
    char *base = reinterpret_cast<char *>(head) + ((sizeof(Chunk) + 15) & ~std::size_t(15));
    void *p = base + head->used;
    head->used += bytes;
    return p;
}

void ElementPool::release()
{
    // Frees every chunk and resets the chunk size, so the pool can be used again afterwards.
    while (head) {
        Chunk *next = head->next;
        std::free(head);
        head = next;
    }
    nextChunkSize = 16 * 1024;
}

// What a parse hands to its caller: the list heads, with the pool behind them.
struct ParseResult {
    ElementPool pool;
    ElementPool listed; // elements of lists 0 to 23, kept apart (see addElement)
    // Callers receive this array. resultOf finds the enclosing block from its address, so it must
    // stay a member of this struct.
    mdh_Element *heads[mdh_NUM_TYPES];
};

static ParseResult *resultOf(mdh_Element **heads)
{
    // Valid only for a heads pointer that parse() handed out, since it subtracts the member's
    // offset.
    return reinterpret_cast<ParseResult *>(reinterpret_cast<char *>(heads) - offsetof(ParseResult, heads));
}

// ---------------------------------------------------------------------------
// Value frames.

void actPushFrame(Ctx &c, const Thunk &t)
{
    // Moves the frame pointer by arg. Growth adds 64 spare slots, so small pushes rarely resize.
    c.fp += static_cast<int>(t.arg);
    if (c.fp >= 0 && static_cast<std::size_t>(c.fp) >= c.vstack.size())
        c.vstack.resize(static_cast<std::size_t>(c.fp) + 64, nullptr);
}

void actPopFrame(Ctx &c, const Thunk &t)
{
    c.fp -= static_cast<int>(t.arg);
}

void actSetSlot(Ctx &c, const Thunk &t)
{
    // Stores the current value c.yy in slot arg of the frame at fp. An index outside the stack is
    // ignored.
    const int index = c.fp + static_cast<int>(t.arg);
    if (index >= 0 && static_cast<std::size_t>(index) < c.vstack.size())
        c.vstack[static_cast<std::size_t>(index)] = c.yy;
}

// ---------------------------------------------------------------------------
// Elements.

mdh_Element *newElement(ParseShared &ps, int type, std::uint64_t pos, std::uint64_t end)
{
    // Memory comes from whichever pool ps.pool points at, which addElement switches. Every element
    // of any type is also pushed, newest first, onto the ALL_ELEMENTS list through allNext.
    auto *e = static_cast<mdh_Element *>(ps.pool->allocate(sizeof(mdh_Element)));
    std::memset(e, 0, sizeof(mdh_Element));
    e->type = static_cast<mdh_element_type>(type);
    e->pos = pos;
    e->end = end;
    e->allNext = ps.result[ALL_ELEMENTS];
    ps.result[ALL_ELEMENTS] = e;
    return e;
}

mdh_Element *newElement(Ctx &c, int type, std::uint64_t pos, std::uint64_t end)
{
    return newElement(c.ps, type, pos, end);
}

static mdh_Element *mkEtext(ParseShared &ps, const char *text)
{
    if (text == nullptr) {
        std::fputs("mk_etext: Assertion `string != NULL' failed\n", stderr);
        std::abort();
    }
    // Inserted text has no place in the buffer, so its positions stay 0, and mapToBuffer makes a
    // fresh copy instead of mapping it.
    mdh_Element *e = newElement(ps, EXTRA_TEXT, 0, 0);
    // The grammar only inserts line ends, given as literals that outlive every result.
    e->text = const_cast<char *>(text);
    return e;
}

mdh_Element *mkEtext(Ctx &c, const char *text)
{
    return mkEtext(c.ps, text);
}

mdh_Element *cloneElement(ParseShared &ps, const mdh_Element *e)
{
    // Copies the type, the positions and the three strings. Links such as next and children start
    // empty because newElement zeroes the element.
    mdh_Element *r = newElement(ps, e->type, e->pos, e->end);
    r->label = dupString(e->label);
    r->address = dupString(e->address);
    r->text = dupString(e->text);
    return r;
}

mdh_Element *cons(mdh_Element *elem, mdh_Element *list)
{
    if (elem == nullptr) {
        std::fputs("cons: Assertion `elem != NULL' failed\n", stderr);
        std::abort();
    }
    // elem may head a chain, so list is attached after the chain's last element rather than after
    // elem.
    mdh_Element *last = elem;
    while (last->next)
        last = last->next;
    last->next = list;
    return elem;
}

mdh_Element *reverseList(mdh_Element *list)
{
    // Reverses in place and returns the new head.
    mdh_Element *out = nullptr;
    while (list) {
        mdh_Element *next = list->next;
        list->next = out;
        out = list;
        list = next;
    }
    return out;
}

// First span whose stretch of the pass text holds offset x (ends inclusive).
static std::size_t firstCovering(const SpanMap &m, std::uint64_t x)
{
    // Binary search over running offsets, which never decrease. With spans at offset 0 (length 5)
    // and offset 5 (length 3), x = 5 gives index 0, because a span's end offset counts as inside
    // it.
    std::size_t lo = 0, hi = m.spans.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (m.offset[mid] + m.length[mid] >= x)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo; // == size when none
}

// Maps an element from pass-text positions to parse-buffer positions,
// splitting it where it crosses from one span to the next.
static mdh_Element *mapToBuffer(ParseShared &ps, const SpanMap &m, const mdh_Element *elem)
{
    // Inserted text has no buffer position, so it is copied as a new EXTRA_TEXT element.
    if (elem->type == EXTRA_TEXT)
        return mkEtext(ps, elem->text);
    // A list of raw spans keeps its shape: each child is mapped, and the resulting chains are
    // joined as the copy's children.
    if (elem->type == RAW_SPAN_LIST) {
        mdh_Element *copy = cloneElement(ps, elem);
        mdh_Element *head = nullptr, *last = nullptr;
        for (const mdh_Element *child = elem->children; child; child = child->next) {
            mdh_Element *chain = mapToBuffer(ps, m, child);
            if (!head)
                head = chain;
            else
                last->next = chain;
            last = chain;
            while (last->next)
                last = last->next;
        }
        copy->children = head;
        return copy;
    }
    mdh_Element *tail = cloneElement(ps, elem);
    mdh_Element *head = tail, *prev = nullptr;
    const std::uint64_t start = elem->pos, stop = elem->end;
    // Takes the lower of the two indices, so an element whose end lies before its start still
    // finds both.
    const std::size_t i0 = std::min(firstCovering(m, start), firstCovering(m, stop));
    if (i0 >= m.spans.size())
        return head;
    bool foundStart = false, foundEnd = false, waiting = false;
    // lastReal is the end of the last real span before span i0. A position that falls inside
    // inserted text is given this value.
    std::uint64_t lastReal = m.lastRealEnd[i0];
    for (std::size_t i = i0; i < m.spans.size(); ++i) {
        const mdh_Element *span = m.spans[i];
        const std::uint64_t running = m.offset[i], length = m.length[i];
        const bool real = span->type != EXTRA_TEXT;
        // After a split, the rest of the element resumes at the start of the next real span.
        if (waiting && real) {
            tail->pos = span->pos;
            waiting = false;
        }
        std::uint64_t piecePos = span->pos;
        if (!foundStart && running <= start && start <= running + length) {
            // Inside a real span, the offset is shifted into the buffer. Inside inserted text, it
            // falls back to the end of the last real span.
            tail->pos = real ? span->pos + (start - running) : lastReal;
            piecePos = tail->pos;
            foundStart = true;
        }
        if (!foundEnd && running <= stop && stop <= running + length) {
            tail->end = real ? span->pos + (stop - running) : lastReal;
            foundEnd = true;
        }
        if (foundStart && foundEnd)
            break;
        if (real)
            lastReal = span->end;
        // The element goes on past this span, so the part so far becomes a piece ending at the
        // span's end, linked before tail. For example, [3, 12) over span A (buffer 100 to 108,
        // offset 0, length 8) and span B (buffer 200 to 210, offset 8, length 10) becomes [103,
        // 108) followed by [200, 204).
        if (foundStart) {
            mdh_Element *piece = cloneElement(ps, tail);
            piece->pos = piecePos;
            piece->end = span->end;
            piece->next = tail;
            if (prev)
                prev->next = piece;
            if (head == tail)
                head = piece;
            prev = piece;
            waiting = true;
        }
    }
    return head;
}

void addElement(Ctx &c, mdh_Element *e)
{
    // The caller walks the element lists several times (trim, sort, styling):
    // elements that stand in them come from storage of their own, so that a
    // walk reads consecutive memory instead of hopping over the rule values
    // made in between.
    ElementPool *const general = c.ps.pool;
    if (e->type < mdh_NUM_LANG_TYPES)
        c.ps.pool = c.ps.listedPool;
    // The listed pool is active only while the chain is built, so values made afterwards go to the
    // general pool again.
    mdh_Element *chain = mapToBuffer(c.ps, c.map, e);
    c.ps.pool = general;
    if (chain->type < mdh_NUM_LANG_TYPES) {
        // A piece that starts or ends inside inserted text (a blank quoted line, the
        // gap after a loose item) can come out empty or reversed: that is no element.
        // Constructs that run to a line end may end on the line end appended to the
        // text: they stop at the text's end, and whatever lies wholly past it goes.
        const std::uint64_t textEnd = c.ps.buffer.size() - 2;
        // With a 100-byte buffer, textEnd is 98: an element [90, 100) is cut to [90, 98), and one
        // at [98, 99) disappears.
        mdh_Element **link = &chain;
        while (*link) {
            (*link)->end = std::min((*link)->end, textEnd);
            if ((*link)->end <= (*link)->pos)
                *link = (*link)->next;
            else
                link = &(*link)->next;
        }
        if (!chain)
            return;
    }
    mdh_Element *last = chain;
    while (last->next)
        last = last->next;
    // All pieces are clones of one element and share its type. The chain goes in front of its
    // type's list, so lists come out newest first until mdh_sort_element_lists orders them by
    // position.
    mdh_Element **list = &c.ps.result[chain->type];
    last->next = *list;
    *list = chain;
}

// Byte offset in the caller's text of parse-buffer index k.
static std::size_t toInputOffset(const std::vector<std::uint32_t> &strips, std::uint64_t k)
{
    // strips holds, in ascending order, the input offset of every byte left out of the buffer. The
    // search finds the smallest m such that at most m of them lie at or below k + m, which is how
    // many were left out before buffer index k. For a two-byte character followed by "!", strips
    // is {1}, and buffer index 1 gives m = 1 and input offset 2.
    std::size_t lo = 0, hi = strips.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        const auto g = static_cast<std::size_t>(
            std::upper_bound(strips.begin(), strips.end(), k + mid) - strips.begin());
        if (g <= mid)
            hi = mid;
        else
            lo = mid + 1;
    }
    return static_cast<std::size_t>(k) + lo;
}

char *extractOriginalText(Ctx &c, std::uint64_t begin, std::uint64_t end)
{
    if (end <= begin)
        return nullptr;
    // The range becomes a temporary element, so mapToBuffer can split it at span boundaries.
    // newElement also puts it on the ALL_ELEMENTS list.
    mdh_Element *range = newElement(c, NO_TYPE, begin, end);
    std::string out;
    for (mdh_Element *piece = mapToBuffer(c.ps, c.map, range); piece; piece = piece->next) {
        if (piece->end <= piece->pos)
            continue;
        // Each piece is mapped back to input offsets, so continuation bytes left out of the buffer
        // reappear in the copy. Clamping to the input length cuts off the appended line ends.
        std::size_t from = toInputOffset(c.ps.strips, piece->pos);
        std::size_t to = toInputOffset(c.ps.strips, piece->end);
        from = std::min(from, c.ps.inputLen);
        to = std::min(to, c.ps.inputLen);
        if (to > from)
            out.append(c.ps.inputText + from, to - from);
    }
    // The copy is NUL-terminated and lives in the element pool, so it is freed together with the
    // element lists.
    char *copy = static_cast<char *>(c.ps.pool->allocate(out.size() + 1));
    std::memcpy(copy, out.c_str(), out.size() + 1);
    return copy;
}

mdh_Element *findReference(Ctx &c, const char *label)
{
    if (!label)
        return nullptr;
    if (!c.ps.referenceIndexBuilt) {
        // The first definition of a label in list order is the one that counts.
        c.ps.referenceIndexBuilt = true;
        // Keys view the labels in place, so the labels must outlive the index. emplace leaves an
        // existing key untouched, which is what makes the first definition win.
        for (mdh_Element *r = c.ps.references; r; r = r->next) {
            if (r->label)
                c.ps.referenceIndex.emplace(std::string_view(r->label), r);
        }
    }
    const auto found = c.ps.referenceIndex.find(std::string_view(label));
    return found == c.ps.referenceIndex.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------------------
// Passes.

void Ctx::commit()
{
    if (ps.aborted)
        return;
    // Queued actions run in queue order only here. Afterwards the memo table is rebased at the
    // committed position and the arena is emptied.
    for (const Thunk &t : q)
        t.fn(*this, t);
    q.clear();
    memo.clear(static_cast<std::uint32_t>(pos));
    arena.clear();
}

static bool runPass(ParseShared &ps, mdh_Element *spanList, bool (*start)(Ctx &), std::int32_t from = 0)
{
    PassStorage &storage = threadStorage();
    SpanMap &map = storage.map;
    std::string &text = storage.text;
    std::vector<std::int32_t> &softEnds = storage.softEnds;
    map.spans.clear();
    map.offset.clear();
    map.length.clear();
    map.lastRealEnd.clear();
    text.clear();
    softEnds.clear();
    std::uint64_t running = 0, lastReal = 0;
    // The pass text concatenates the spans: inserted EXTRA_TEXT as written, real spans copied from
    // the buffer. For each span, the maps record where it starts in the pass text, its length, and
    // the end of the last real span before it, which are the tables mapToBuffer reads.
    for (mdh_Element *s = spanList; s; s = s->next) {
        std::uint64_t length;
        map.spans.push_back(s);
        map.offset.push_back(running);
        map.lastRealEnd.push_back(lastReal);
        if (s->type == EXTRA_TEXT) {
            const char *t = s->text ? s->text : "";
            length = std::strlen(t);
            text.append(t, length);
            // Each inserted text's end in the pass text is recorded in softEnds.
            softEnds.push_back(static_cast<std::int32_t>(running + length));
        } else {
            length = s->end > s->pos ? s->end - s->pos : 0;
            const std::uint64_t bufLen = ps.buffer.size();
            const std::uint64_t from = std::min<std::uint64_t>(s->pos, bufLen);
            const std::uint64_t to = std::min<std::uint64_t>(from + length, bufLen);
            text.append(ps.buffer, from, to - from);
            // A NUL byte would end the input; the buffer never holds one.
            lastReal = s->end;
        }
        map.length.push_back(length);
        running += length;
    }
    // The grammar handles positions as std::int32_t, so a longer pass text is not parsed at all.
    if (text.size() > 0x7fff0000u)
        return false;

    Ctx c(ps, storage);
    // A reparse starts the pass at a block boundary: position and limit both move there, and dense
    // memo keys are based from it.
    if (from > 0) {
        c.pos = c.limit = from;
        c.memo.clear(static_cast<std::uint32_t>(from));
    }
    const bool ok = start(c);
    // Actions queued by a failed pass are never run.
    if (ok)
        c.commit();
    return ok;
}

static void rawBlockPasses(ParseShared &ps)
{
    int nesting = 0;
    // Each round detaches every raw span list the previous round produced, so the lists its own
    // passes produce form the next round, one nesting level deeper.
    while (ps.result[RAW_SPAN_LIST] && !ps.aborted) {
        mdh_Element *lists = ps.result[RAW_SPAN_LIST];
        ps.result[RAW_SPAN_LIST] = nullptr;
        if (++nesting > kMaxBlockNesting) {
            // Deeper quotes and list items are left unparsed.
            ps.boundReached = true;
            break;
        }
        for (mdh_Element *list = lists; list && !ps.aborted; list = list->next) {
            // Empty raw spans are unlinked before grouping.
            mdh_Element **link = &list->children;
            while (*link) {
                mdh_Element *e = *link;
                if (e->type == RAW_SPAN && e->end == e->pos)
                    *link = e->next;
                else
                    link = &e->next;
            }
            // SPAN_SEPARATOR splits the children into groups that are parsed as separate
            // documents. Children A, B, separator, C give one pass over A and B and one over C.
            // Nulling last->next cuts each group off, so the children list does not stay whole.
            mdh_Element *cur = list->children;
            while (cur) {
                if (cur->type == SPAN_SEPARATOR) {
                    cur = cur->next;
                    continue;
                }
                mdh_Element *first = cur, *last = cur;
                while (last->next && last->next->type != SPAN_SEPARATOR)
                    last = last->next;
                cur = last->next;
                last->next = nullptr;
                runPass(ps, first, ruleDocument);
            }
        }
    }
}

static void stripContinuationBytes(ParseShared &ps, bool &hadBom)
{
    const auto *text = reinterpret_cast<const unsigned char *>(ps.inputText);
    std::size_t i = 0;
    hadBom = false;
    ps.buffer.reserve(ps.inputLen + 3);
    // A leading byte-order mark is left out of the buffer, and its three offsets are recorded as
    // stripped.
    if (ps.inputLen >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) {
        ps.strips.push_back(0);
        ps.strips.push_back(1);
        ps.strips.push_back(2);
        i = 3;
        hadBom = true;
    }
    // Copied in runs between continuation bytes: most text has few of them.
    ps.buffer.resize(ps.inputLen - i);
    char *out = ps.buffer.data();
    std::size_t kept = 0;
    // Bytes of the form 10xxxxxx are dropped and their input offsets appended in order, which
    // keeps strips sorted for toInputOffset. Each UTF-8 character keeps exactly one byte, so for
    // valid input a buffer index counts characters.
    while (i < ps.inputLen) {
        std::size_t run = i;
        while (run < ps.inputLen && (text[run] & 0xC0) != 0x80)
            ++run;
        std::memcpy(out + kept, text + i, run - i);
        kept += run - i;
        for (i = run; i < ps.inputLen && (text[i] & 0xC0) == 0x80; ++i)
            ps.strips.push_back(static_cast<std::uint32_t>(i));
    }
    ps.buffer.resize(kept);
    // Every buffer ends in two line ends, and addElement trims elements back to the text before
    // them.
    ps.buffer.append("\n\n");
}

static void freeAll(mdh_Element **lists)
{
    // The lists are emptied and the pool memory freed, but the ParseResult block remains, so the
    // caller still frees it with mdh_free_element_lists.
    for (int i = 0; i < mdh_NUM_TYPES; ++i)
        lists[i] = nullptr;
    resultOf(lists)->pool.release();
    resultOf(lists)->listed.release();
}

// Stable sort by position through an array of keys: walking a long linked
// list once per merge width costs a cache miss per element and width.
// Positions past 2^31 would make the wrapped difference disagree with the
// plain order, so such lists take the list merge below.
static bool sortByKeys(mdh_Element *&list, std::vector<std::pair<std::uint64_t, mdh_Element *>> &keys)
{
    keys.clear();
    bool sorted = true;
    std::uint64_t previous = 0;
    for (mdh_Element *e = list; e; e = e->next) {
        if (e->pos >= (std::uint64_t{1} << 31))
            return false;
        if (e->pos < previous)
            sorted = false;
        previous = e->pos;
        // The list index in the low half keeps equal positions in list order.
        keys.emplace_back((e->pos << 32) | keys.size(), e);
    }
    // A list already in order is left as it is.
    if (sorted || keys.size() >= (std::uint64_t{1} << 32))
        return sorted;
    std::sort(keys.begin(), keys.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    // The list is relinked in key order, and its head is replaced.
    for (std::size_t i = 0; i + 1 < keys.size(); ++i)
        keys[i].second->next = keys[i + 1].second;
    keys.back().second->next = nullptr;
    list = keys.front().second;
    return true;
}

static mdh_Element *sortList(mdh_Element *list, std::vector<std::pair<std::uint64_t, mdh_Element *>> &keys)
{
    if (!list)
        return nullptr;
    if (sortByKeys(list, keys))
        return list;
    // Bottom-up merge sort on the list itself: runs of width size are merged pairwise, the width
    // doubling each pass, until a pass does a single merge.
    for (std::size_t size = 1;; size *= 2) {
        mdh_Element *p = list, *tail = nullptr;
        list = nullptr;
        std::size_t merges = 0;
        while (p) {
            ++merges;
            mdh_Element *q = p;
            std::size_t psize = 0;
            for (std::size_t i = 0; i < size && q; ++i) {
                ++psize;
                q = q->next;
            }
            std::size_t qsize = size;
            while (psize > 0 || (qsize > 0 && q)) {
                mdh_Element *e;
                if (psize == 0) {
                    e = q;
                    q = q->next;
                    --qsize;
                } else if (qsize == 0 || !q) {
                    e = p;
                    p = p->next;
                    --psize;
                } else if (static_cast<std::int32_t>(static_cast<std::uint32_t>(p->pos - q->pos)) <= 0) {
                    // Ties also take this branch, from the left run, so equal positions keep their
                    // list order.
                    e = p;
                    p = p->next;
                    --psize;
                } else {
                    e = q;
                    q = q->next;
                    --qsize;
                }
                if (tail)
                    tail->next = e;
                else
                    list = e;
                tail = e;
            }
            p = q;
        }
        tail->next = nullptr;
        if (merges <= 1)
            return list;
    }
}

// Indexed by element type: entry i names type i for the first mdh_NUM_LANG_TYPES types, so the
// order must follow the enumeration.
static const char *const kNames[mdh_NUM_LANG_TYPES] = {
    "LINK", "AUTO_LINK_URL", "AUTO_LINK_EMAIL", "IMAGE", "CODE", "HTML", "HTML_ENTITY", "EMPH",
    "STRONG", "LIST_BULLET", "LIST_ENUMERATOR", "COMMENT", "H1", "H2", "H3", "H4",
    "H5", "H6", "BLOCKQUOTE", "VERBATIM", "HTMLBLOCK", "HRULE", "REFERENCE", "NOTE",
};

} // namespace mdh

using namespace mdh;

namespace mdh {

// The reference definitions of a parse as its look-ups see them: the same
// string means every look-up answers the same.
static std::string referencesKey(const mdh_Element *references)
{
    std::string key;
    for (const mdh_Element *r = references; r; r = r->next) {
        // Each present part is prefixed with "+", and every part ends with a NUL. A missing label
        // therefore gives "\0" and an empty one "+\0", two different keys.
        for (const char *part : {r->label, r->address}) {
            if (part) {
                key += '+';
                key += part;
            }
            key += '\0';
        }
    }
    return key;
}

// The kinds of closing text of `text` that the change of [from, to) may have
// made: those of every place a closing text could start and still read a
// changed character. Before the change, only characters a closing text holds
// lead there.
static std::uint64_t closesMade(const std::string &text, std::size_t from, std::size_t to)
{
    const auto inClose = [](unsigned char ch) {
        return std::isalnum(ch) || ch == '<' || ch == '/' || ch == '-' || ch == ' ' || ch == '\t' || ch == '\n'
            || ch == '\r';
    };
    // Walks back from the change over characters a closing text can hold, so a closing text that
    // begins before the change and runs into it is found. Every start from there to the change's
    // end is then asked for its closingTextsAt kinds.
    std::size_t q = from;
    while (q > 0 && inClose(static_cast<unsigned char>(text[q - 1])))
        --q;
    std::uint64_t kinds = 0;
    for (; q < to && q < text.size(); ++q)
        kinds |= closingTextsAt(text, q);
    return kinds;
}

// The stretch of the document pass to read again after the change from
// `memory.buffer` to `buffer`; whole when the blocks before cannot serve.
static mdh_reparsed_stretch stretchToRead(const mdh_parse_memory &memory, const std::string &buffer,
                                          BlockWindow &window)
{
    mdh_reparsed_stretch stretch;
    stretch.oldEnd = memory.buffer.size();
    stretch.newEnd = buffer.size();
    const std::string &old = memory.buffer;
    const std::size_t shorter = std::min(old.size(), buffer.size());
    // Compared a page at a time first: the change of a key is one place in megabytes.
    constexpr std::size_t kPage = 4096;
    // Length of the common prefix, compared a page at a time first and then byte by byte.
    std::size_t same = 0;
    while (same + kPage <= shorter && std::memcmp(old.data() + same, buffer.data() + same, kPage) == 0)
        same += kPage;
    while (same < shorter && old[same] == buffer[same])
        ++same;
    // A block that looked for the end of the text read up to its last character.
    same = std::min(same, shorter - 1);
    // Length of the common suffix, limited to what the shorter text has left after the prefix, so
    // the two never overlap.
    std::size_t sameEnd = 0;
    while (sameEnd + kPage <= shorter - same
           && std::memcmp(old.data() + old.size() - sameEnd - kPage, buffer.data() + buffer.size() - sameEnd - kPage,
                          kPage) == 0)
        sameEnd += kPage;
    while (sameEnd < shorter - same && old[old.size() - 1 - sameEnd] == buffer[buffer.size() - 1 - sameEnd])
        ++sameEnd;
    const std::uint64_t created = closesMade(buffer, same, buffer.size() - sameEnd);
    // The first earlier block to read again is one whose reach passes the first changed character,
    // or one with an unclosed construct whose closing text the change may have made.
    auto first = std::find_if(memory.blocks.begin(), memory.blocks.end(), [same, created](const mdh_block &b) {
        return b.reach > same || (b.unclosed & created) != 0;
    });
    // With no such block, the stretch stays as constructed and the window is left untouched.
    if (first == memory.blocks.end())
        return stretch;
    stretch.whole = false;
    stretch.start = first->start;
    // The window starts the document pass at that block. It also carries the size change and where
    // the unchanged tail begins in the new buffer, so the pass can line up with earlier blocks.
    window.from = static_cast<std::int32_t>(first->start);
    window.delta = static_cast<std::int64_t>(buffer.size()) - static_cast<std::int64_t>(old.size());
    window.lineUpFrom = static_cast<std::int64_t>(buffer.size() - sameEnd);
    window.earlier = &memory.blocks;
    return stretch;
}

static bool parse(const char *text, int extensions, mdh_Element ***result, mdh_parse_memory *memory,
                  mdh_reparsed_stretch *stretchOut, const mdh_parse_options &options, mdh_parse_report *report)
{
    ParseShared ps;
    ps.inputText = text ? text : "";
    ps.inputLen = std::strlen(ps.inputText);
    ps.extensions = extensions;
    ps.memoize = options.memoize;
    // The default step budget is 20 million plus 400 per input byte, so a 1 MB text gets 420
    // million steps.
    ps.stepBudget = options.stepBudget ? options.stepBudget : 20'000'000ull + 400ull * ps.inputLen;
    ps.cancelled = options.cancelled ? &options.cancelled : nullptr;
    // calloc leaves every list head null, which the early return for an empty text relies on.
    auto *block = static_cast<ParseResult *>(orDie(std::calloc(1, sizeof(ParseResult))));
    block->pool.nextChunkSize = 16 * 1024;
    block->listed.nextChunkSize = 16 * 1024;
    ps.pool = &block->pool;
    ps.listedPool = &block->listed;
    ps.result = block->heads;
    mdh_reparsed_stretch whole;

    // The parse buffer and the strip positions reuse the thread's storage too.
    PassStorage &storage = threadStorage();
    // The thread's buffer and strips are borrowed for this parse, and GiveBack returns them on
    // every return path.
    ps.buffer.swap(storage.buffer);
    ps.strips.swap(storage.strips);
    ps.buffer.clear();
    ps.strips.clear();
    storage.memo.takePeak();
    struct GiveBack {
        ParseShared &ps;
        PassStorage &storage;
        ~GiveBack()
        {
            ps.buffer.swap(storage.buffer);
            ps.strips.swap(storage.strips);
            // Storage that grew past kKeptStorageBytes is freed instead of kept.
            if (storage.bytes() > kKeptStorageBytes)
                storage.release();
        }
    } giveBack{ps, storage};

    bool hadBom = false;
    stripContinuationBytes(ps, hadBom);
    whole.newEnd = ps.buffer.size();
    if (memory) {
        whole.oldEnd = memory->buffer.size();
        // The elements of a text after a byte-order mark move one on at the end: such a text
        // is read whole, and nothing is kept of it.
        if (hadBom) {
            *memory = mdh_parse_memory{};
            memory = nullptr;
        }
    }
    if (ps.buffer.size() == 2) {
        // Nothing but the two appended line ends: no element, not even a span.
        if (report) {
            report->completed = true;
            report->nestingBoundReached = false;
            report->steps = 0;
            report->memoPeak = 0;
        }
        if (memory)
            *memory = mdh_parse_memory{};
        if (stretchOut)
            *stretchOut = whole;
        *result = ps.result;
        return true;
    }

    // A single raw span over the whole buffer serves as the span list of both top-level passes.
    mdh_Element *all = newElement(ps, RAW_SPAN, 0, ps.buffer.size());

    runPass(ps, all, ruleReferenceStart);
    ps.references = ps.result[REFERENCE];
    // That pass only finds the definitions: what it made of their labels the
    // document pass makes again where it reads them as definitions.
    std::fill(ps.result, ps.result + ALL_ELEMENTS, nullptr);
    // For the document pass, "all" must be a span list holding only itself.
    all->next = nullptr;

    BlockWindow window;
    mdh_reparsed_stretch stretch = whole;
    std::string references;
    if (memory) {
        references = referencesKey(ps.references);
        // Earlier blocks are reused only when the text was parsed with the same extensions and
        // identical reference definitions. Otherwise the stretch stays whole, but the window still
        // collects this parse's blocks.
        if (memory->valid && memory->extensions == extensions && memory->references == references)
            stretch = stretchToRead(*memory, ps.buffer, window);
        ps.window = &window;
    }
    if (!ps.aborted)
        runPass(ps, all, ruleDocument, window.from);
    ps.window = nullptr;
    // When the pass lined up with an earlier block, the reread stretch ends at that block's start,
    // in both the old and the new text.
    if (!stretch.whole && window.linedUpWith != SIZE_MAX) {
        stretch.oldEnd = (*window.earlier)[window.linedUpWith].start;
        stretch.newEnd = static_cast<std::uint64_t>(static_cast<std::int64_t>(stretch.oldEnd) + window.delta);
    }
    if (!ps.aborted)
        rawBlockPasses(ps);

    if (ps.aborted) {
        // An aborted parse returns empty lists in a block that is still allocated.
        freeAll(ps.result);
    } else {
        // The lists from mdh_NUM_LANG_TYPES up to ALL_ELEMENTS are internal and are cut from the
        // result.
        for (int i = mdh_NUM_LANG_TYPES; i < ALL_ELEMENTS; ++i)
            ps.result[i] = nullptr;
        if (hadBom) {
            // The mark is a character of the editor's text too: count it.
            for (int i = 0; i < mdh_NUM_LANG_TYPES; ++i) {
                for (mdh_Element *e = ps.result[i]; e; e = e->next) {
                    e->pos += 1;
                    e->end += 1;
                }
            }
        }
        if (memory) {
            // The new block list holds the earlier blocks before the reread stretch, then the
            // blocks just parsed, then the lined-up earlier blocks shifted by the size change.
            std::vector<mdh_block> blocks;
            if (!stretch.whole) {
                const auto &earlier = memory->blocks;
                const auto firstRead = std::lower_bound(earlier.begin(), earlier.end(), stretch.start,
                                                        [](const mdh_block &b, std::uint64_t at) { return b.start < at; });
                blocks.reserve(earlier.size() + window.parsed.size());
                blocks.insert(blocks.end(), earlier.begin(), firstRead);
                blocks.insert(blocks.end(), window.parsed.begin(), window.parsed.end());
                if (window.linedUpWith != SIZE_MAX) {
                    for (std::size_t i = window.linedUpWith; i < earlier.size(); ++i) {
                        const mdh_block &b = earlier[i];
                        blocks.push_back({static_cast<std::uint32_t>(b.start + window.delta),
                                          static_cast<std::uint32_t>(b.end + window.delta),
                                          static_cast<std::uint32_t>(b.reach + window.delta), b.unclosed});
                    }
                }
            } else {
                blocks = std::move(window.parsed);
            }
            memory->valid = true;
            memory->extensions = extensions;
            // The buffer it had goes back to the thread's storage as the next parse buffer.
            memory->buffer.swap(ps.buffer);
            memory->blocks = std::move(blocks);
            memory->references = std::move(references);
        }
    }
    if (report) {
        report->completed = !ps.aborted;
        report->nestingBoundReached = ps.boundReached;
        report->steps = ps.steps;
        report->memoPeak = storage.memo.takePeak();
    }
    if (stretchOut)
        *stretchOut = stretch;
    *result = ps.result;
    return !ps.aborted;
}

} // namespace mdh

bool mdh_parse_text_to_elements_with(const char *text, int extensions, mdh_Element ***result,
                                     const mdh_parse_options &options, mdh_parse_report *report)
{
    // A one-off parse keeps no memory and reports no stretch.
    return mdh::parse(text, extensions, result, nullptr, nullptr, options, report);
}

bool mdh_reparse_text_to_elements(const char *text, int extensions, mdh_Element ***result, mdh_parse_memory &memory,
                                  mdh_reparsed_stretch *stretch, const mdh_parse_options &options,
                                  mdh_parse_report *report)
{
    // The memory is both read and replaced: after a parse that is not aborted, it describes this
    // text.
    return mdh::parse(text, extensions, result, &memory, stretch, options, report);
}

bool mdh_parse_text_to_elements(const char *text, int extensions, mdh_Element ***result)
{
    return mdh_parse_text_to_elements_with(text, extensions, result, mdh_parse_options{});
}

void mdh_sort_element_lists(mdh_Element **elements)
{
    if (!elements)
        return;
    std::vector<std::pair<std::uint64_t, mdh_Element *>> keys;
    // Only the language element lists are sorted, and a null array is ignored.
    for (int i = 0; i < mdh_NUM_LANG_TYPES; ++i)
        elements[i] = sortList(elements[i], keys);
}

void mdh_free_element_lists(mdh_Element **elements)
{
    if (!elements)
        return;
    // Frees both pools and the block holding the heads, so the array must not be used afterwards.
    ParseResult *block = resultOf(elements);
    block->pool.release();
    block->listed.release();
    std::free(block);
}

void mdh_release_parse_memory()
{
    // Frees only the calling thread's storage.
    threadStorage().release();
}

mdh_element_type mdh_element_type_for_name(const char *name)
{
    if (name) {
        // Linear search of kNames. A null or unknown name gives NO_TYPE.
        for (int i = 0; i < mdh_NUM_LANG_TYPES; ++i) {
            if (std::strcmp(kNames[i], name) == 0)
                return static_cast<mdh_element_type>(i);
        }
    }
    return NO_TYPE;
}

const char *mdh_element_name_for_type(int type)
{
    // Types outside the language range get "unknown type" instead of an index into kNames.
    if (type < 0 || type >= mdh_NUM_LANG_TYPES)
        return "unknown type";
    return kNames[type];
}

} // namespace penwick
