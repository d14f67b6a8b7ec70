#pragma once

#include <QObject>
#include <QPointer>

class QWebEnginePage;
class QWidget;
class QWindow;

namespace penwick::platform {

// Keeps the keyboard where the person has it while a page whose process ended comes back. The
// engine gives such a page the focus, more than once while it loads, and asks for its window to
// be activated, which raises that window and takes the keyboard from any other (another window
// of the program, another program): in the view's own window, the focus goes back at once to
// whoever had it; any other window stays active, since the view's window accepts no activation
// until the page has loaded.
class LostPageFocus : public QObject {
    Q_OBJECT
public:
    // `view` shows `page`; both outlive this.
    LostPageFocus(QWidget* view, QWebEnginePage* page);
    ~LostPageFocus() override;

    // A load goes to the page: when its process had ended, the keyboard is held from now on.
    void loadIssued();
    // The load held for has ended in the page's process: the view and its window take the
    // keyboard as usual again.
    void release();

    bool isHolding() const { return m_holding; }

private:
    void keepWindowInactive();
    // Stops holding the keyboard, without forgetting whether the process was lost.
    void endHold();

    QWidget* m_view;
    bool m_lost = false; // the page's process ended and no page has loaded since
    bool m_holding = false;
    QPointer<QWidget> m_focus; // outside the view, in its window: whoever had the focus
    QPointer<QWindow> m_window; // the view's window, while it accepts no activation for the page
};

} // namespace penwick::platform
