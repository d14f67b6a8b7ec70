#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

namespace penwick::platform {

// Runs `work` on the global thread pool, then `done` with its result on the thread of
// `receiver`, unless `receiver` is gone by then. `work` must own everything it reads.
template <typename Work, typename Done>
void runOffThread(QObject* receiver, Work work, Done done)
{
    using Result = std::invoke_result_t<Work>;
    // The watcher is the receiver's child: it dies with the receiver, and the delivery with it.
    auto* watcher = new QFutureWatcher<Result>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)]() mutable {
        watcher->deleteLater();
        done(watcher->future().takeResult());
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::move(work)));
}

} // namespace penwick::platform
