#pragma once

#include "platform/web/AnswerWatch.h"

#include <QObject>

#include <utility>

class QTimer;
class QWebEnginePage;

namespace penwick::platform {

// Ends the process of a page that stops answering (a script that never returns holds every
// page the process shows, and every page later loaded into it). The page is asked a trivial
// question every second; once its process has spent unansweredLimitMs() of processor time
// working since a question still unanswered was asked, that process is ended. Processor time,
// not the wall clock: on a busy machine a long page gets little of the processor and takes
// long to answer without anything wrong. The engine offers nothing else that works on a page
// shown: a stop leaves the script running, a shown page is not frozen, and a discarded one
// (hidden first) frees its process only when that process shows no other page.
class PageAnswerGuard : public QObject {
    Q_OBJECT
public:
    explicit PageAnswerGuard(QWebEnginePage* page, QObject* parent = nullptr);
    ~PageAnswerGuard() override;

    // The size of what the page was last given (characters): a long page keeps its process busy
    // longer, without anything wrong, on its first layout or when its body goes in whole.
    void setPageSize(qsizetype characters) { m_pageSize = characters; }
    // How much processor time a page of `characters` may take to answer: 15 s, and 10 s more
    // for each million characters.
    static qint64 limitMs(qsizetype characters) { return 15000 + characters / 100; }
    // The limit of the largest page that this page's process shows: pages sharing a process
    // wait on each other's work.
    qint64 unansweredLimitMs() const;

    // Whether the last process of the page was ended here; reading it forgets it.
    bool takeEnded() { return std::exchange(m_ended, false); }
    // How many checks in a row found a question unanswered (0 once one is answered).
    int checksUnanswered() const { return m_checksUnanswered; }

private:
    void check();
    void forget();

    QWebEnginePage* m_page;
    QTimer* m_timer;
    AnswerWatch m_watch;
    qint64 m_askedPid = 0;
    qsizetype m_pageSize = 0;
    int m_checksUnanswered = 0;
    bool m_ended = false;
};

} // namespace penwick::platform
