#include "platform/web/UpdateTask.h"

#include "platform/web/ScriptText.h"

#include <QStringList>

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
    // The update may be a whole body of megabytes: it is copied once, into a script of the
    // right size, not again at each piece appended after it.
    const QString head = QLatin1String("(function(){var r=");
    const QString listener = QLatin1String(",m=[],p=function(i,s){if(document.dispatchEvent(new CustomEvent(") + ScriptText::json(m_eventName)
        + QLatin1String(",{detail:s,cancelable:true})))m.push(i);};");
    const QLatin1String tail("return [r,m];})()");
    QStringList parts;
    parts.reserve(qsizetype(steps.size()));
    qsizetype size = head.size() + update.size() + listener.size() + tail.size();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].pageWorld)
            parts.append(QStringLiteral("p(%1,").arg(i) + ScriptText::json(steps[i].script) + QLatin1String(");"));
        else
            parts.append(steps[i].script + QLatin1Char(';'));
        size += parts.last().size();
    }
    QString out;
    out.reserve(size);
    out += head;
    out += update;
    out += listener;
    for (const QString& part : std::as_const(parts))
        out += part;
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
