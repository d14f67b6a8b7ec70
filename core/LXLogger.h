#pragma once

#include <QString>

namespace penwick {

// Leveled logger. Only errors are written, each line at once, never held in a buffer:
// "Error: <message>\n" on standard output, and to the system's log (the journal) when one
// listens, so that they outlive the program.
// The other levels (warning, debug, critical, info) accept a message and drop it: what a
// person must know is logged as an error, or shown.
class LXLogger {
public:
    // `tag` names the program in the system's log; empty: the running program's name.
    explicit LXLogger(QString tag = {});
    virtual ~LXLogger() = default;

    virtual void error(const QString& message);
    virtual void warning(const QString& message);
    virtual void debug(const QString& message);
    virtual void critical(const QString& message);
    virtual void info(const QString& message);

    QString tag() const { return m_tag; }

private:
    QString m_tag;
};

// The framework's own logger, created on first use.
LXLogger& log();

} // namespace penwick
