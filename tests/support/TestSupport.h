#pragma once

#include <cstdio>

#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <initializer_list>

namespace penwick::test {

// Spins the event loop until `condition` holds or `timeoutMs` passes; returns whether it held.
// Use for asynchronous results (web pages, other processes), never as a plain delay.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 60000);

// A fresh, empty folder for one test, removed when the process ends.
QString temporaryFolder();

// Whether process `pid` is gone (or only waits to be reaped).
bool processEnded(qint64 pid);

// Whether process `pid` holds a POSIX lock on the file at `path`, as every program with an SQLite
// connection to it does (/proc/locks: "<n>: POSIX ADVISORY READ <pid> <dev>:<inode> ...").
bool holdsPosixLock(qint64 pid, const QString& path);

// For a program a test starts: the system's environment with each of `variables` naming a
// folder of its own, `folder`/<variable>, made and readable by its owner only (as a runtime
// folder must be).
QProcessEnvironment environmentWithOwnFolders(const QString& folder, std::initializer_list<const char*> variables);

// The body of every test program: the program cut off from the machine (MachineIsolation.h,
// so that runs never see each other's files nor the person's), a QApplication (offscreen
// unless the program's main started an X server), the bundled defaults registered, then GoogleTest.
int runTestProgram(int argc, char* argv[]);

// Collects what this process writes on standard output (the loggers write there; their warnings
// go to standard error, which `stream` may name instead) while alive.
// GoogleTest reports failures there too: check what was collected after the capture ends.
class StdoutCapture {
public:
    explicit StdoutCapture(FILE* stream = stdout);
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    // Everything written since construction.
    QString text() const;

private:
    FILE* m_stream;
    int m_savedFd = -1;
    QString m_path;
};

} // namespace penwick::test
