#pragma once

#include <QtGlobal>

#include <deque>

namespace penwick::platform {

// The questions put to a page and not yet answered, each with the processor time its process
// had spent when it was asked. A page answers in the order it was asked, so an answer counts
// for every question asked before it too: one lost on the way (its document replaced, say)
// waits no longer once a later one is answered.
class AnswerWatch {
public:
    // A question asked when the process had spent `processorMs`; the number its answer carries.
    quint64 ask(qint64 processorMs);
    void answer(quint64 question);
    void clear() { m_waiting.clear(); }
    bool isWaiting() const { return !m_waiting.empty(); }
    qsizetype waitingCount() const { return qsizetype(m_waiting.size()); }
    // The processor time the process has spent since the oldest question still waiting was
    // asked, when it has spent `processorMs` in all (0 while none waits).
    qint64 workedWithoutAnswer(qint64 processorMs) const;

private:
    struct Question {
        quint64 number;
        qint64 processorMs;
    };
    std::deque<Question> m_waiting;
    quint64 m_asked = 0;
};

} // namespace penwick::platform
