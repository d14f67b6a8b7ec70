#pragma once

// Heap memory that tests touch, free and watch go back to the system.
#include "platform/ApplicationStartup.h"

#include <QFile>

#include <cstdlib>
#include <cstring>

namespace penwick::test {

// The process's resident memory, in bytes.
inline qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * 4096;
}

// Heap memory touched and freed, as a long layout or page leaves it, kept by the allocator as
// the program keeps it; answers its size.
inline qint64 touchAndFreeHeapMemory()
{
    platform::keepLargeFreedMemory();
    constexpr std::size_t kFreed = std::size_t(96) << 20;
    char* block = static_cast<char*>(std::malloc(kFreed));
    if (!block)
        return 0;
    std::memset(block, 1, kFreed);
    asm volatile("" : : "r"(block) : "memory"); // the writes are not to be left out
    std::free(block);
    return qint64(kFreed);
}

} // namespace penwick::test
