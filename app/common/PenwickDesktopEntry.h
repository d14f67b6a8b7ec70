#pragma once

#include <QString>

namespace penwick {

// Penwick's desktop entry (org.penwick.Penwick.desktop). The desktop names a default program
// only by such an entry, and the companion shows Penwick's icon from it, so a Penwick run from
// its build folder writes one into the user's applications folder, pointing at the program
// that runs, when the desktop has none that runs.
class PenwickDesktopEntry {
public:
    static QString desktopId(); // "org.penwick.Penwick"
    static QString fileName();  // desktopId() + ".desktop"
    // $XDG_DATA_HOME/applications/<fileName()>
    static QString userPath();
    // The entry's text for the program at `program` (an absolute path).
    static QString text(const QString& program);

    enum class Outcome { Present, Written, Failed };
    // Leaves an entry whose program runs as it is; otherwise writes the user's one for
    // `program` (the running Penwick when empty). Failed with `error` set when it cannot be written.
    static Outcome ensure(QString* error = nullptr, const QString& program = QString());
    // Removes the user's entry again (after a change that needed it failed).
    static void remove();
};

} // namespace penwick
