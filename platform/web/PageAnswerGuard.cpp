#include "platform/web/PageAnswerGuard.h"

#include <QPointer>
#include <QDebug>
#include <QHash>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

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

} // namespace

PageAnswerGuard::PageAnswerGuard(QWebEnginePage* page, QObject* parent)
    : QObject(parent)
    , m_page(page)
    , m_timer(new QTimer(this))
{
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

void PageAnswerGuard::forget()
{
    m_question = 0;
}

void PageAnswerGuard::check()
{
    const qint64 pid = m_page->renderProcessPid();
    if (pid <= 0) {
        m_question = 0;
        return;
    }
    if (m_question == 0 || pid != m_askedPid) {
        static quint64 questions = 0;
        const quint64 question = ++questions;
        m_question = question;
        m_askedPid = pid;
        m_asked.start();
        QPointer<PageAnswerGuard> self(this);
        m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld, [self, question](const QVariant&) {
            if (self && self->m_question == question)
                self->m_question = 0;
        });
        return;
    }
    if (m_asked.elapsed() < unansweredLimitMs())
        return;
    m_question = 0;
    if (endedLately(pid))
        return;
    m_ended = true;
    qWarning("A page has not answered for %lld s: its process %lld is ended", m_asked.elapsed() / 1000, static_cast<long long>(pid));
    ::kill(pid_t(pid), SIGKILL);
}

} // namespace penwick::platform
