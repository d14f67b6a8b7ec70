// Penwick's render process: renders the Markdown of the preview off Penwick's own process,
// so that a document that takes the engine too long can be given up by ending this process.
// Requests come on standard input and answers go to standard output, one frame each
// (RenderMessages); it ends when its input closes.
#include "preview/RenderMessages.h"

#include <QCoreApplication>

#include <QFile>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

// A pipe holds 64 KB by default: a long text or page would cross in many pipe-fulls, each
// waiting for the other side to read. Both pipes are made as large as the system allows.
void widenPipes()
{
    QFile limit(QStringLiteral("/proc/sys/fs/pipe-max-size"));
    if (!limit.open(QIODevice::ReadOnly))
        return;
    const int size = std::min(limit.readAll().trimmed().toInt(), 16 << 20);
    if (size <= 0)
        return;
    ::fcntl(STDIN_FILENO, F_SETPIPE_SZ, size);
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, size);
}

bool readAll(char* data, size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(STDIN_FILENO, data, size);
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

bool writeAll(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    size_t size = size_t(bytes.size());
    while (size > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, data, size);
        if (put <= 0)
            return false;
        data += put;
        size -= size_t(put);
    }
    return true;
}

// Reads one request and answers it: -1 when served, else the process's exit code.
int serveOne()
{
    QByteArray buffer(4, '\0');
    if (!readAll(buffer.data(), 4))
        return 0;
    const quint32 length = (quint32(uchar(buffer[0])) << 24) | (quint32(uchar(buffer[1])) << 16) | (quint32(uchar(buffer[2])) << 8)
        | quint32(uchar(buffer[3]));
    buffer.resize(4 + qsizetype(length));
    if (!readAll(buffer.data() + 4, length))
        return 0;
    const std::optional<QByteArray> payload = penwick::RenderMessages::take(buffer);
    const std::optional<QByteArray> reply = payload ? penwick::RenderMessages::answerFrame(*payload) : std::nullopt;
    if (!reply)
        return 1;
    if (!writeAll(*reply))
        return 0;
    return -1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    widenPipes();
    for (;;) {
        if (const int done = serveOne(); done >= 0)
            return done;
        // Nothing is held between renderings: what the last one took goes back to the system.
        malloc_trim(0);
    }
}
