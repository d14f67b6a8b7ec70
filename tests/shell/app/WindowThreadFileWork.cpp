/*
 * Counts the file work SQLite does on one chosen thread by registering, as the default VFS, a shim
 * that forwards every call to the VFS that was default before it. install() records the calling
 * thread and, once per process, builds the shim by copying the real VFS and replacing its
 * functions with forwarders. Each shim file is a ShimFile header followed by the real VFS's file,
 * in the one block SQLite allocates from the enlarged szOsFile. The open, write, truncate, delete,
 * sync and shared-memory-map forwarders bump atomic counters only on the recorded thread; reset()
 * zeroes them and counted() copies them into a FileWork.
 */
#include "WindowThreadFileWork.h"

#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace penwick::test {

namespace {

// Atomic so that the increments made inside SQLite's calls and the test's reset() and counted()
// are well defined between threads; only calls on windowThread change them.
std::atomic<int> opens { 0 };
std::atomic<int> writes { 0 };
std::atomic<int> syncs { 0 };
std::atomic<int> shmMaps { 0 };
// Set by every install(), before its early return, so a later install() moves the counting to the
// caller's thread without registering the shim again.
std::thread::id windowThread;
// The VFS that was default before the first install(); while it is null the shim has not been
// registered, and once set it makes later installs skip registration.
sqlite3_vfs* real = nullptr;

// A call from any other thread, such as a worker writing a draft, passes through uncounted.
void count(std::atomic<int>& counter)
{
    if (std::this_thread::get_id() == windowThread)
        ++counter;
}

// The shim's file: the real VFS's file follows it in the same block.
struct ShimFile {
    // Must stay first: SQLite treats the block as a plain sqlite3_file and reads pMethods from its
    // start.
    sqlite3_file base;
    // Points just past this struct, into the same block, where the real VFS keeps its own file;
    // shimOpen sets it.
    sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* file)
{
    // Valid only for blocks shimOpen has filled in, since it reads the pointer stored there.
    return reinterpret_cast<ShimFile*>(file)->real;
}

int shimClose(sqlite3_file* f) { return realOf(f)->pMethods->xClose(realOf(f)); }
int shimRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    return realOf(f)->pMethods->xRead(realOf(f), buffer, amount, offset);
}
int shimWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    // Every write reaches the disk's file, so each one counts, whatever its size.
    count(writes);
    return realOf(f)->pMethods->xWrite(realOf(f), buffer, amount, offset);
}
int shimTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    // A truncation changes the file too, so it counts as a write, as FileWork's writes field says.
    count(writes);
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int shimSync(sqlite3_file* f, int flags)
{
    count(syncs);
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int shimFileSize(sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); }
int shimLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int shimUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int shimCheckReservedLock(sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); }
int shimFileControl(sqlite3_file* f, int op, void* argument) { return realOf(f)->pMethods->xFileControl(realOf(f), op, argument); }
int shimSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int shimDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int shimShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** address)
{
    // Each mapping counts, not only the first, so a connection that maps several regions adds one
    // per region.
    count(shmMaps);
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, address);
}
int shimShmLock(sqlite3_file* f, int offset, int n, int flags) { return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags); }
void shimShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int shimShmUnmap(sqlite3_file* f, int deleteFlag) { return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag); }
int shimFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** pointer)
{
    return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, pointer);
}
int shimUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* pointer) { return realOf(f)->pMethods->xUnfetch(realOf(f), offset, pointer); }

// One table per version of the real file's methods: SQLite reads what a file offers from it.
sqlite3_io_methods methodsOfVersion(int version)
{
    // Zero-initialised so that entries a lower version lacks stay null, which is how SQLite tells
    // what a file offers.
    sqlite3_io_methods methods {};
    methods.iVersion = version;
    methods.xClose = shimClose;
    methods.xRead = shimRead;
    methods.xWrite = shimWrite;
    methods.xTruncate = shimTruncate;
    methods.xSync = shimSync;
    methods.xFileSize = shimFileSize;
    methods.xLock = shimLock;
    methods.xUnlock = shimUnlock;
    methods.xCheckReservedLock = shimCheckReservedLock;
    methods.xFileControl = shimFileControl;
    methods.xSectorSize = shimSectorSize;
    methods.xDeviceCharacteristics = shimDeviceCharacteristics;
    // A version-1 real file gets a version-1 table, so the shim never offers a shared-memory
    // method whose real counterpart may be absent.
    if (version >= 2) {
        methods.xShmMap = shimShmMap;
        methods.xShmLock = shimShmLock;
        methods.xShmBarrier = shimShmBarrier;
        methods.xShmUnmap = shimShmUnmap;
    }
    if (version >= 3) {
        methods.xFetch = shimFetch;
        methods.xUnfetch = shimUnfetch;
    }
    return methods;
}

const sqlite3_io_methods* methodsFor(const sqlite3_io_methods* realMethods)
{
    // Built once on first use and kept for the process, so every shim file's pMethods can point
    // into this array.
    static const sqlite3_io_methods versions[] = { methodsOfVersion(1), methodsOfVersion(2), methodsOfVersion(3) };
    // Clamps the real version into 1 to 3: iVersion 0 picks table 1, 2 picks table 2, and 4 picks
    // table 3.
    const int version = realMethods->iVersion < 1 ? 1 : realMethods->iVersion > 3 ? 3 : realMethods->iVersion;
    return &versions[version - 1];
}

int shimOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    count(opens);
    // SQLite passed szOsFile bytes: the ShimFile comes first, then room for the real VFS's file.
    auto* shim = reinterpret_cast<ShimFile*>(file);
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    // Cleared before the real open, so an open that sets no methods leaves it null and the check
    // below sees that.
    shim->real->pMethods = nullptr;
    const int rc = real->xOpen(real, name, shim->real, flags, outFlags);
    // Mirrors the real file: where the real open set no methods the shim's file has none either,
    // so SQLite treats both files alike afterwards.
    file->pMethods = shim->real->pMethods ? methodsFor(shim->real->pMethods) : nullptr;
    return rc;
}
int shimDelete(sqlite3_vfs*, const char* name, int syncDirectory)
{
    // A deletion changes the disk as a write does, so it is counted under writes.
    count(writes);
    return real->xDelete(real, name, syncDirectory);
}
int shimAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return real->xAccess(real, name, flags, out); }
int shimFullPathname(sqlite3_vfs*, const char* name, int size, char* out) { return real->xFullPathname(real, name, size, out); }
int shimRandomness(sqlite3_vfs*, int size, char* out) { return real->xRandomness(real, size, out); }
int shimSleep(sqlite3_vfs*, int microseconds) { return real->xSleep(real, microseconds); }
int shimCurrentTime(sqlite3_vfs*, double* out) { return real->xCurrentTime(real, out); }
int shimGetLastError(sqlite3_vfs*, int size, char* out) { return real->xGetLastError(real, size, out); }
int shimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return real->xCurrentTimeInt64(real, out); }

} // namespace

QString FileWork::describe() const
{
    // Yields, for example, "3 opens, 5 writes, 2 syncs, 1 shared-memory mappings"; reads never
    // appear because nothing counts them.
    return QStringLiteral("%1 opens, %2 writes, %3 syncs, %4 shared-memory mappings").arg(opens).arg(writes).arg(syncs).arg(shmMaps);
}

void WindowThreadFileWork::install()
{
    windowThread = std::this_thread::get_id();
    if (real)
        return;
    // Makes sure the library is set up, so sqlite3_vfs_find(nullptr) can return the current
    // default VFS.
    sqlite3_initialize();
    real = sqlite3_vfs_find(nullptr);
    // Static so the struct outlives install(): SQLite keeps the pointer it is registered with.
    static sqlite3_vfs shim;
    // Copying first keeps every field not replaced below, such as mxPathname, equal to the real
    // VFS's.
    shim = *real;
    // A version-3 real VFS yields 2 and a version-1 one stays 1, in which case xCurrentTimeInt64
    // is not read either.
    shim.iVersion = real->iVersion < 2 ? real->iVersion : 2; // no system-call overrides through the shim
    // With a real szOsFile of N bytes, each block holds sizeof(ShimFile) + N, enough for the
    // header and the real file behind it.
    shim.szOsFile = int(sizeof(ShimFile)) + real->szOsFile;
    shim.zName = "penwick-counting";
    // pNext is the link SQLite maintains itself, so the value copied from the real VFS is cleared.
    shim.pNext = nullptr;
    shim.pAppData = nullptr;
    shim.xOpen = shimOpen;
    shim.xDelete = shimDelete;
    shim.xAccess = shimAccess;
    shim.xFullPathname = shimFullPathname;
    shim.xRandomness = shimRandomness;
    shim.xSleep = shimSleep;
    shim.xCurrentTime = shimCurrentTime;
    shim.xGetLastError = shimGetLastError;
    shim.xCurrentTimeInt64 = shimCurrentTimeInt64;
    shim.xSetSystemCall = nullptr;
    shim.xGetSystemCall = nullptr;
    shim.xNextSystemCall = nullptr;
    // The second argument makes the shim the default, used by each connection opened afterwards
    // that names no VFS.
    sqlite3_vfs_register(&shim, 1);
}

void WindowThreadFileWork::reset()
{
    // Each counter is cleared on its own; counts made while the four stores happen are not guarded
    // against.
    opens = 0;
    writes = 0;
    syncs = 0;
    shmMaps = 0;
}

FileWork WindowThreadFileWork::counted()
{
    // Four separate loads, so a count made on the window thread meanwhile may show in some fields
    // and not others.
    return FileWork { opens.load(), writes.load(), syncs.load(), shmMaps.load() };
}

} // namespace penwick::test
