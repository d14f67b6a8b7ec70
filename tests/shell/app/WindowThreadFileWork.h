#pragma once

#include <QString>

namespace penwick::test {

// What the window's thread asked of SQLite's files: counted by a shim over the default VFS,
// which every connection opened after install() goes through. Reads are not counted.
struct FileWork {
    int opens = 0;     // files opened (the database, its journal, its shared memory's owner)
    int writes = 0;    // writes, truncations and deletions of files
    int syncs = 0;     // flushes to the disk
    int shmMaps = 0;   // mappings of the shared memory (its first one writes the file)
    int total() const { return opens + writes + syncs + shmMaps; }
    QString describe() const;
};

class WindowThreadFileWork {
public:
    // Makes the shim SQLite's default VFS; the calling thread is the window's thread.
    static void install();
    // Counting starts again from nothing.
    static void reset();
    static FileWork counted();
};

} // namespace penwick::test
