#include "platform/ProcessorTime.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace penwick::platform {

std::optional<qint64> processorTimeMs(qint64 pid)
{
    const std::optional<ProcessSample> sample = sampleProcess(pid);
    return sample ? std::optional<qint64>(sample->processorMs) : std::nullopt;
}

std::optional<ProcessSample> sampleProcess(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.read(4096);
    // The name, in parentheses, may hold spaces and parentheses: the fields start after the last ")".
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    // From the state (field 3 of the whole line) on: utime and stime are fields 14 and 15.
    constexpr int kUserTime = 14 - 3;
    constexpr int kSystemTime = 15 - 3;
    if (fields.size() <= kSystemTime)
        return std::nullopt;
    bool userOk = false;
    bool systemOk = false;
    const qint64 ticks = fields[kUserTime].toLongLong(&userOk) + fields[kSystemTime].toLongLong(&systemOk);
    static const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!userOk || !systemOk || perSecond <= 0)
        return std::nullopt;
    return ProcessSample { ticks * 1000 / perSecond, fields[0] == "S" };
}

} // namespace penwick::platform
