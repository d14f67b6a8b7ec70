#include "NoteReader.h"

#include "Extensions/Realm.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>

namespace penwick {

namespace {

std::atomic<quint64> g_recordsRead { 0 };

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
    platform::store::Database* shared = Realm::database();
    std::optional<platform::store::Configuration> configuration;
    std::optional<StoreError> unavailable;
    if (shared)
        configuration = shared->configuration();
    else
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
            StoreError error;
            if (auto db = platform::store::Database::open(*configuration, &error)) {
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
    readerThread().waitForDone();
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
