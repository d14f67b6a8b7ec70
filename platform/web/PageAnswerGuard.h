#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;
class QWebEnginePage;

namespace penwick::platform {

// Ends the process of a page that stops answering (a script that never returns holds every
// page the process shows, and every page later loaded into it). The page is asked a trivial
// question now and then; one left unanswered for unansweredLimitMs() while the same process
// shows it ends that process. The engine offers nothing else that works on a page shown: a
// stop leaves the script running, a shown page is not frozen, and a discarded one (hidden
// first) frees its process only when that process shows no other page.
class PageAnswerGuard : public QObject {
    Q_OBJECT
public:
    explicit PageAnswerGuard(QWebEnginePage* page, QObject* parent = nullptr);

    // The size of what the page was last given (characters): a long page keeps its process busy
    // longer, without anything wrong, on its first layout or when its body goes in whole.
    void setPageSize(qsizetype characters) { m_pageSize = characters; }
    // How long a question may wait: 15 s, and 10 s more for each million characters given.
    qint64 unansweredLimitMs() const { return 15000 + m_pageSize / 100; }

    // Whether the last process of the page was ended here; reading it forgets it.
    bool takeEnded() { return std::exchange(m_ended, false); }

private:
    void check();
    void forget();

    QWebEnginePage* m_page;
    QTimer* m_timer;
    QElapsedTimer m_asked;
    quint64 m_question = 0; // not 0: the question waiting for its answer
    qint64 m_askedPid = 0;
    qsizetype m_pageSize = 0;
    bool m_ended = false;
};

} // namespace penwick::platform
