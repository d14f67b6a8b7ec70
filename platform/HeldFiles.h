#pragma once

#include <QByteArray>
#include <QString>

namespace penwick::platform {

// Database files that a connection of this process has open. POSIX record locks belong to the
// process and the file: closing any descriptor of such a file, opened for whatever reason (a
// type probe, an icon, a read as a document), drops every lock the connection holds, and
// another program may then delete the journal the connection still writes to. So nothing but
// the connection opens them or their journals ("-wal", "-shm", "-journal"): every read, probe
// and write of a file the person names asks here first.
//
// A file is told by its device and inode, so links and other spellings of its path are caught
// too; asking only looks at the file's status and never opens it.
class HeldFiles {
public:
    // Counted: a file is held until each hold has been released.
    static void hold(const QString& databasePath);
    static void release(const QString& databasePath);

    static bool isHeld(const QString& path);
    static bool isHeldNative(const QByteArray& path);

    // Whether moving, renaming or trashing the path would pull a database from under a program
    // that has it open: the path is such a database or one of its journals (held by this
    // process, or locked by any program), or a folder with a database of this process inside.
    static bool isInUse(const QString& path);
    // Whether any process holds a lock on the file (the system's table of locks says).
    static bool isLockedByAnyProcess(const QByteArray& path);

    // What a person is told whose move, rename or trashing of the path was refused.
    static QString moveRefusal(const QString& path);

    // What a person is told who tries to open or write such a file.
    static QString refusal(const QString& path);
};

} // namespace penwick::platform
