#include "platform/web/UpdateTask.h"

#include "platform/web/ScriptText.h"

namespace penwick::platform {

UpdateTask::UpdateTask(QString eventName)
    : m_eventName(std::move(eventName))
{
}

QString UpdateTask::listenerScript() const
{
    // Handled (default prevented) is how the program's world learns that the steps ran.
    return QLatin1String("document.addEventListener(") + ScriptText::json(m_eventName)
        + QLatin1String(",function(e){if(typeof e.detail!=='string')return;e.preventDefault();e.stopImmediatePropagation();"
                        "(0,eval)(e.detail);});");
}

QString UpdateTask::script(const QString& update, const std::vector<Step>& steps) const
{
    const QString listener = QLatin1String(",m=[],p=function(i,s){if(document.dispatchEvent(new CustomEvent(") + ScriptText::json(m_eventName)
        + QLatin1String(",{detail:s,cancelable:true})))m.push(i);};");
    QString stepsText;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].pageWorld)
            stepsText += QStringLiteral("p(%1,").arg(i) + ScriptText::json(steps[i].script) + QLatin1String(");");
        else
            stepsText += steps[i].script + QLatin1Char(';');
    }
    // The update may be a whole body of megabytes: it is copied once, into a script of the
    // right size, not again at each piece appended after it.
    const QLatin1String head("(function(){var r=");
    const QLatin1String tail("return [r,m];})()");
    QString out;
    out.reserve(head.size() + update.size() + listener.size() + stepsText.size() + tail.size());
    out += head;
    out += update;
    out += listener;
    out += stepsText;
    out += tail;
    return out;
}

QVariant UpdateTask::updateResult(const QVariant& result)
{
    const QVariantList list = result.toList();
    return list.isEmpty() ? QVariant() : list.first();
}

std::vector<qsizetype> UpdateTask::missedSteps(const QVariant& result)
{
    std::vector<qsizetype> missed;
    const QVariantList list = result.toList();
    if (list.size() > 1) {
        for (const QVariant& index : list.at(1).toList())
            missed.push_back(index.toLongLong());
    }
    return missed;
}

} // namespace penwick::platform
