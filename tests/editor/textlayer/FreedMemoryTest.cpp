#include "platform/ApplicationStartup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

namespace {

TEST(FreedMemory, ALargeFreedBlockStaysWithTheProcessAndServesTheNextOne)
{
    penwick::platform::keepLargeFreedMemory();
    // What a long paragraph's layout takes anew on each edit: a line of 2 MB, and one of 20 MB.
    for (const size_t size : { size_t(96) << 20, size_t(760) << 20 }) {
        void* first = std::malloc(size);
        ASSERT_NE(first, nullptr);
        // Written as the layout writes it (the smaller one only: touching the larger is slow).
        if (size < (size_t(256) << 20))
            std::memset(first, 1, size);
        std::free(first);
        const struct mallinfo2 afterFree = ::mallinfo2();
        // Kept in the heap, not handed back to the system (which would give fresh pages next time).
        EXPECT_GE(afterFree.fordblks, size) << size;
        void* second = std::malloc(size);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(::mallinfo2().arena, afterFree.arena) << size << ": the next block of that size reuses the kept memory";
        std::free(second);
    }
}

// The heaps malloc has made so far.
int heaps()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* out = ::open_memstream(&text, &size);
    ::malloc_info(0, out);
    std::fclose(out);
    int count = 0;
    for (std::string xml(text, size); xml.find("<heap nr=") != std::string::npos; xml.erase(0, xml.find("<heap nr=") + 1))
        ++count;
    std::free(text);
    return count;
}

TEST(FreedMemory, ThreadsRunningAtOnceShareTwoHeaps)
{
    penwick::platform::shareHeapsAmongThreads();
    const int before = heaps();
    // More threads at once, each allocating, than there are heaps left by threads gone.
    constexpr int kThreads = 48;
    std::barrier together(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&together] {
            together.arrive_and_wait();
            void* block = std::malloc(4096);
            together.arrive_and_wait();
            std::free(block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(heaps(), std::max(before, 2)) << before << " heaps before";
}

} // namespace
