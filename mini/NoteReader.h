#pragma once

#include "Models/RecordSupport.h"
#include "platform/store/Database.h"

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace penwick {

// Reads notes from the shared database on a thread of its own, with a connection of its own,
// so that a note of megabytes never holds the window. One read at a time, in the order asked.
class NoteReader {
public:
    struct Answer {
        std::vector<platform::store::ObjectValues> records;
        std::optional<StoreError> error; // the database could not be read
    };
    using Read = std::function<Answer(platform::store::Database&)>;

    // Runs `read` over a connection to the database RealmSetup opened; `arrived` gets its answer
    // on `context`'s thread, always on a later turn of its event loop (never inside this call),
    // and never once `context` is gone.
    static void start(Read read, QObject* context, std::function<void(Answer)> arrived);

    // Waits for the reads asked so far and hands their answers over now, on the window's thread.
    // A read that waits for another program's lock gives up at once (its answer says busy), so
    // that this waits for work, not for the other program.
    static void finishReads();

    // Reads one record of the class by its id (none when there is no such record).
    static Read byId(const QString& className, const QString& id);
    static Read byQuery(const platform::store::Query& query);

    // How many records reads have handed back so far (for the checks that a read is spared).
    static quint64 recordsRead();
};

} // namespace penwick
