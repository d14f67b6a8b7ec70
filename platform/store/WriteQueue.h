#pragma once

#include "platform/store/Database.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace penwick::platform::store {

// One step of a change to records, said as data: it can wait for the file, be laid over what
// is read meanwhile, and be kept in a file across a quit.
struct RecordChange {
    enum class Kind {
        Put,    // `values` is the whole record: inserted, or replacing the stored one
        Update, // `fields` of the stored record with the key in `values` take their values there
                // (a field missing there becomes absent); the whole change is refused when it is gone
        Remove, // the record with the key in `values` goes; a missing one is no error
        Choose, // as Update, and the record becomes the only one of its class whose flag
                // (the first of `fields`, a Boolean) is set
    };
    Kind kind = Kind::Put;
    QString className;
    ObjectValues values;
    QStringList fields;
};

// Steps written in one transaction, all or nothing.
using ChangeSet = QList<RecordChange>;

// Writes changes into a database on a thread of its own, with a connection of its own, in the
// order given, so that the thread that hands them over (the window's) never waits for the file:
// a change waits there, as long as another program holds the file's lock.
//
// Until a change is written, reads may lay it over what they read (see overlay()). A change the
// file refuses (a record it needs is gone, the disk is full, the file cannot be opened or
// written) is given up and its completion told why, as a write made in place would be. Changes
// still waiting for the lock when the queue ends are kept in a file (JSON), and written first by
// the next queue made with that file; they are kept there from the first wait on, so that a
// program ended by force loses nothing either.
class WriteQueue {
public:
    // `error` is none when the change was written; else why it was refused for good.
    using Completion = std::function<void(const std::optional<StoreError>& error)>;
    // Told on the main thread when changes of these classes were written or refused.
    using Settled = std::function<void(const QSet<QString>& classNames)>;
    // Told (on any thread) what the queue wants said: changes kept, taken in, still waiting.
    using Report = std::function<void(const QString& message, bool isError)>;

    // `configuration`: how the writer's connection opens the file (its busy timeout is how long
    // each try waits for the lock); `keptPath`: where changes are kept across a quit.
    WriteQueue(const Configuration& configuration, const QString& keptPath, Settled settled, Report report);
    // Changes that wait for the lock get a few more tries; what is left is kept in the file.
    ~WriteQueue();
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    // Called on the main thread: queues the change; `done` runs there once it was written or refused.
    void enqueue(ChangeSet change, Completion done = {});

    // Whether changes of the class wait to be written.
    bool touches(const QString& className) const;
    // `rows`, every stored record of the class in natural order, with the waiting changes laid
    // over them in order (a change that would be refused for a record it lacks is left out).
    std::vector<ObjectValues> overlay(const ObjectSchema& schema, std::vector<ObjectValues> rows) const;

    // Nothing waits and nothing is being written.
    bool isIdle() const;
    // Waits until the queue is idle (for a writer that must come after the waiting changes).
    void waitUntilSettled() const;

    // How many tries a change waiting for the lock still gets when the queue ends.
    static constexpr int kTriesAtEnd = 4;

    struct Shared;

private:
    std::shared_ptr<Shared> d;
};

// Whether the record matches the query's conditions (as the database would tell).
bool matchesConditions(const ObjectSchema& schema, const ObjectValues& row, const QList<Condition>& conditions);

} // namespace penwick::platform::store
