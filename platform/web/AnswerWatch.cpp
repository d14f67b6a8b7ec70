/*
 * Questions queue in the order of their numbers, so an answer drops every question from the front
 * up to its number.
 */
#include "platform/web/AnswerWatch.h"

#include <algorithm>

namespace penwick::platform {

quint64 AnswerWatch::ask(qint64 processorMs)
{
    m_waiting.push_back({ ++m_asked, processorMs });
    return m_asked;
}

void AnswerWatch::answer(quint64 question)
{
    // Answering 3 drops 1 and 2 too.
    while (!m_waiting.empty() && m_waiting.front().number <= question)
        m_waiting.pop_front();
}

qint64 AnswerWatch::workedWithoutAnswer(qint64 processorMs) const
{
    return m_waiting.empty() ? 0 : std::max<qint64>(0, processorMs - m_waiting.front().processorMs);
}

} // namespace penwick::platform
