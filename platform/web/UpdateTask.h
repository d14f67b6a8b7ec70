#pragma once

#include <QString>
#include <QVariant>

#include <vector>

namespace penwick::platform {

// A body update and the scripts that follow it, run by the page as one task. Each script sent
// on its own is a task of its own, and the engine lays the page out (and may paint it) between
// tasks: between an update and the scripts that finish it, then again after them. As one task
// the page lays out once. The update runs in the program's world; the scripts of the page's world
// reach it through an event on the document that a listener of that world (listenerScript())
// handles at once, since events cross worlds.
class UpdateTask {
public:
    struct Step {
        QString script; // guarded (ScriptText::guarded)
        bool pageWorld = false;
    };

    // `eventName` names the event between the worlds; a page has no use for it.
    explicit UpdateTask(QString eventName);

    // For the page's world, when each document is created: runs the scripts the event carries.
    QString listenerScript() const;
    // For the program's world: `update` (guarded), then `steps` in order. Its result goes to
    // updateResult() and missedSteps().
    QString script(const QString& update, const std::vector<Step>& steps) const;

    // The update's own result, from the task's result.
    static QVariant updateResult(const QVariant& result);
    // The page-world steps that did not run because the page had no listener (its document was
    // replaced by a script of its own, say), in order.
    static std::vector<qsizetype> missedSteps(const QVariant& result);

private:
    QString m_eventName;
};

} // namespace penwick::platform
