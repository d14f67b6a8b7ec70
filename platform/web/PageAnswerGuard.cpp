#include "platform/web/PageAnswerGuard.h"

#include "platform/ProcessorTime.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

namespace penwick::platform {

namespace {

// Processes ended here lately: another page of the same process, silent for the same reason,
// leaves it to the first that noticed, and counts its own loss as any other. A number the
// system gives again later is another process.
bool endedLately(qint64 pid)
{
    static QHash<qint64, QElapsedTimer> ended;
    ended.removeIf([](const auto& entry) { return entry.value().hasExpired(60000); });
    if (ended.contains(pid))
        return true;
    ended[pid].start();
    return false;
}

// Every guard alive, on the window's thread.
QList<const PageAnswerGuard*>& guards()
{
    static QList<const PageAnswerGuard*> all;
    return all;
}

// Questions waiting beyond these add nothing: the oldest decides.
constexpr qsizetype kMostWaiting = 16;

} // namespace

PageAnswerGuard::PageAnswerGuard(QWebEnginePage* page, QObject* parent)
    : QObject(parent)
    , m_page(page)
    , m_timer(new QTimer(this))
{
    guards().append(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &PageAnswerGuard::check);
    m_timer->start();
    // A question asked of a document that a navigation replaced may go unanswered without
    // anything wrong: each step of a load starts the count again.
    connect(page, &QWebEnginePage::loadStarted, this, &PageAnswerGuard::forget);
    connect(page, &QWebEnginePage::loadFinished, this, &PageAnswerGuard::forget);
    connect(page, &QWebEnginePage::urlChanged, this, &PageAnswerGuard::forget);
    connect(page, &QWebEnginePage::renderProcessPidChanged, this, &PageAnswerGuard::forget);
}

PageAnswerGuard::~PageAnswerGuard()
{
    guards().removeOne(this);
}

void PageAnswerGuard::forget()
{
    m_watch.clear();
    m_checksUnanswered = 0;
}

qint64 PageAnswerGuard::unansweredLimitMs() const
{
    const qint64 pid = m_page->renderProcessPid();
    qsizetype largest = m_pageSize;
    if (pid > 0) {
        for (const PageAnswerGuard* other : guards()) {
            if (other->m_page->renderProcessPid() == pid)
                largest = std::max(largest, other->m_pageSize);
        }
    }
    return limitMs(largest);
}

void PageAnswerGuard::check()
{
    const qint64 pid = m_page->renderProcessPid();
    if (pid != m_askedPid) {
        forget();
        m_askedPid = pid;
    }
    const std::optional<qint64> worked = processorTimeMs(pid);
    if (!worked) {
        forget(); // no process, or one gone: the engine reports its end
        return;
    }
    if (m_watch.isWaiting())
        ++m_checksUnanswered;
    if (m_watch.workedWithoutAnswer(*worked) >= unansweredLimitMs()) {
        const qint64 spent = m_watch.workedWithoutAnswer(*worked);
        forget();
        if (endedLately(pid))
            return;
        m_ended = true;
        qWarning("A page has not answered while its process %lld worked %lld s: the process is ended", static_cast<long long>(pid),
            spent / 1000);
        ::kill(pid_t(pid), SIGKILL);
        return;
    }
    // A question each time, as long as few wait: one lost on the way is answered by the next.
    if (m_watch.waitingCount() >= kMostWaiting)
        return;
    const quint64 question = m_watch.ask(*worked);
    QPointer<PageAnswerGuard> self(this);
    m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld, [self, pid, question](const QVariant&) {
        if (!self || self->m_askedPid != pid)
            return;
        self->m_watch.answer(question);
        if (!self->m_watch.isWaiting())
            self->m_checksUnanswered = 0;
    });
}

} // namespace penwick::platform
