#include "NoteReader.h"

#include "Extensions/Realm.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

namespace penwick {

namespace {

std::atomic<quint64> g_recordsRead { 0 };
// Set while the reads asked so far are to be handed over at once: a read waiting for another
// program's lock gives up, rather than keep the program's end waiting.
std::atomic<bool> g_finishing { false };

// Each try at a file another program holds waits this long before the reader looks whether
// it is to give up.
constexpr int kLockAttemptMs = 250;

QThreadPool& readerThread()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        // A read still under way ends before the application goes, and its answer with it.
        qAddPostRoutine([] { readerThread().waitForDone(); });
        return p;
    }();
    return *pool;
}

// Answers are posted to this object, so that they alone can be handed over at once.
QObject& answers()
{
    static QObject* const hub = new QObject(QCoreApplication::instance());
    return *hub;
}

} // namespace

void NoteReader::start(Read read, QObject* context, std::function<void(Answer)> arrived)
{
    QObject& answerHub = answers();
    // The reader needs only the file: it reads also while the program's own connection is still
    // being opened, or waits for another program.
    std::optional<platform::store::Configuration> configuration = RealmSetup::databaseConfiguration();
    std::optional<StoreError> unavailable;
    if (!configuration)
        unavailable = RealmSetup::unavailableError();
    QPointer<QObject> target(context);
    readerThread().start([read = std::move(read), configuration, unavailable, target, &answerHub, arrived = std::move(arrived)]() mutable {
        Answer answer;
        if (!configuration) {
            answer.error = unavailable;
        } else {
            // Opened for this read and closed after it: the file may have been replaced, or
            // the program pointed at another, since the last one, and a connection left open
            // would keep the process from opening the file afresh after it could not be written.
            // A file another program holds is waited for, as long as the configuration says,
            // a short try at a time, unless the program ends meanwhile.
            StoreError error;
            platform::store::Configuration attempt = *configuration;
            attempt.busyTimeoutMs = std::min(kLockAttemptMs, configuration->busyTimeoutMs);
            std::unique_ptr<platform::store::Database> db;
            for (int waited = 0;; waited += attempt.busyTimeoutMs) {
                error = {};
                db = platform::store::Database::open(attempt, &error);
                if (db || error.code != StoreErrorCode::Busy || g_finishing.load()
                    || waited + attempt.busyTimeoutMs >= configuration->busyTimeoutMs)
                    break;
            }
            if (db) {
                answer = read(*db);
                g_recordsRead += answer.records.size();
            } else
                answer.error = error;
        }
        // Posted, so the answer always comes on a later turn of the loop, also when the read
        // was quick; the context is looked at only on its own thread.
        QMetaObject::invokeMethod(&answerHub, [target, arrived = std::move(arrived), answer = std::move(answer)]() mutable {
            if (target)
                arrived(std::move(answer));
        }, Qt::QueuedConnection);
    });
}

void NoteReader::finishReads()
{
    g_finishing = true;
    readerThread().waitForDone();
    g_finishing = false;
    QCoreApplication::sendPostedEvents(&answers(), QEvent::MetaCall);
}

quint64 NoteReader::recordsRead()
{
    return g_recordsRead.load();
}

NoteReader::Read NoteReader::byId(const QString& className, const QString& id)
{
    return [className, id](platform::store::Database& db) {
        Answer answer;
        StoreError error;
        if (auto values = db.object(className, id, &error))
            answer.records.push_back(std::move(*values));
        else if (!error.message.isEmpty())
            answer.error = error;
        return answer;
    };
}

NoteReader::Read NoteReader::byQuery(const platform::store::Query& query)
{
    return [query](platform::store::Database& db) {
        Answer answer;
        StoreError error;
        answer.records = db.objects(query, &error);
        if (!error.message.isEmpty())
            answer.error = error;
        return answer;
    };
}

} // namespace penwick
