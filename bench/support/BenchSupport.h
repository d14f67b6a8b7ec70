#pragma once

// Small pieces the benchmark programs share: generated documents, waiting on the event loop,
// the options of benchmarks that type keys, and the median/p95 line.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <span>
#include <vector>

namespace penwick::bench {

// Repeats the paragraphs in turn until the text holds at least `units` UTF-16 units.
inline QString repeatedParagraphs(std::span<const char* const> paragraphs, qsizetype units)
{
    QString text;
    text.reserve(units + 512);
    for (size_t i = 0; text.size() < units; ++i)
        text += QString::fromUtf8(paragraphs[i % paragraphs.size()]);
    return text;
}

// What benchmarks that type keys are asked for: "--sizes KB,KB,..." and "--keys N" (each kept
// at its default when not given), and the cases named (all when none).
struct KeyOptions {
    std::vector<qsizetype> sizes;
    int keys = 0;
    QStringList cases;
};
inline KeyOptions keyOptions(const QStringList& arguments, std::vector<qsizetype> sizes, int keys)
{
    KeyOptions options { std::move(sizes), keys, {} };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--sizes") && i + 1 < arguments.size()) {
            options.sizes.clear();
            for (const QString& size : arguments[++i].split(QLatin1Char(',')))
                options.sizes.push_back(size.toLongLong());
        } else if (arguments[i] == QLatin1String("--keys") && i + 1 < arguments.size()) {
            options.keys = std::max(1, arguments[++i].toInt());
        } else {
            options.cases << arguments[i];
        }
    }
    return options;
}

// Runs the event loop until the condition holds, looking every millisecond and sleeping
// between (processing events for a time never sleeps, and its spinning would count as the
// program's processor time); false when the time runs out.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 120000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(1), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline void reportMedianAndP95(const char* what, std::vector<double> ms, int labelWidth = 52)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p95 = ms[std::min(ms.size() - 1, static_cast<size_t>(double(ms.size()) * 0.95))];
    std::printf("%-*s median %8.1f ms   p95 %8.1f ms   (%zu runs)\n", labelWidth, what, median, p95, ms.size());
}

} // namespace penwick::bench
