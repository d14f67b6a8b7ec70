// On a real X server: a click inside the preview outline's page (a link, say) must not cost the
// popover its way out; a press elsewhere or Escape still closes it.
#include "preview/PreviewOutlinePopover.h"
#include "platform/web/WebView.h"
#include "TestSupport.h"
#include "X11TestClient.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <X11/keysym.h>

using namespace penwick;
using penwick::test::waitUntil;

namespace {
// What the application saw that can close a popup, so that a popover found closed says why.
class CloseCauses : public QObject {
public:
    // The filter sits on the application, so it sees events for every object, and the destructor
    // removes it, so nothing is left watching after each pass.
    CloseCauses() { qApp->installEventFilter(this); }
    ~CloseCauses() override { qApp->removeEventFilter(this); }
    QString seen() const { return m_seen.join(QStringLiteral(", ")); }

protected:
    // Records only the event types that can close a popup, and only when the receiver is a widget
    // or the application. Returning false lets every event go through unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::WindowDeactivate:
        case QEvent::ApplicationDeactivate:
        case QEvent::Close:
        case QEvent::Hide:
            // Each entry reads as the event type number and receiver class, joined by seen() into
            // the failure message.
            if (watched->isWidgetType() || watched == qApp)
                m_seen << QStringLiteral("%1 on %2").arg(int(event->type())).arg(QString::fromLatin1(watched->metaObject()->className()));
            break;
        default:
            break;
        }
        return false;
    }

private:
    QStringList m_seen;
};
} // namespace

// Pointer and key input goes through the X server rather than being posted to Qt, so the popover's
// grab is exercised as a real click would exercise it.
TEST(OutlinePopoverGrab, AfterAClickInItsPageAPressElsewhereOrEscapeStillClosesIt)
{
    PENWICK_REQUIRE_XVFB();
    test::X11TestClient x11;
    ASSERT_TRUE(x11.isConnected());

    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    auto* anchor = new QToolButton(&host);
    anchor->setText(QStringLiteral("Outline"));
    layout->addWidget(anchor, 0, Qt::AlignBottom | Qt::AlignRight);
    host.setGeometry(0, 0, 900, 700);
    host.show();
    host.activateWindow();
    // Waits until the host is active, so the popover opens from an active window as it does for a
    // user.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &host; }));

    // Each pass builds a new popover and recorder of events, so what the first pass did cannot
    // affect the second.
    for (const bool escape : { false, true }) {
        SCOPED_TRACE(escape ? "Escape" : "a press elsewhere");
        PreviewOutlinePopover popover(&host);
        const CloseCauses causes;
        auto* page = popover.findChild<platform::WebView*>();
        ASSERT_TRUE(page);
        // The spy exists before loadHtml, so a quick finish signal cannot be missed.
        QSignalSpy loaded(page, &platform::WebView::pageLoadFinished);
        page->loadHtml(QStringLiteral("<html><body style='margin:0'><p style='height:600px;font-size:40px'>"
                                      "<a href='#one'>One</a> and words</p><h1 id='one'>One</h1></body></html>"));
        popover.showRelativeTo(anchor, platform::Popover::Edge::Top);
        // The 60 s limit leaves room for the web engine to start on the first load.
        ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 60000)) << "the page did not load";
        ASSERT_TRUE(popover.isVisible()) << "the popover closed before anything was pressed; events seen (type on receiver): "
                                         << causes.seen().toStdString();

        // Into the page, on the link: the page takes the press and the release.
        const QPoint inside = page->mapToGlobal(QPoint(20, 25));
        // With zero margin and 40px text, (20, 25) in page coordinates falls on the "One" link at
        // the top.
        x11.movePointer(inside);
        x11.clickButton(1);
        // sync flushes the X requests so the server has delivered them before Qt processes its
        // queue.
        x11.sync();
        QApplication::processEvents();
        ASSERT_TRUE(popover.isVisible()) << "a click inside keeps it open";

        if (escape) {
            x11.pressKeys({ XK_Escape });
        } else {
            // The anchor sits at the bottom right of a 900x700 host and the popover opens above
            // it, so (40, 40) in the host is away from the popover.
            x11.movePointer(host.mapToGlobal(QPoint(40, 40)));
            x11.clickButton(1);
        }
        x11.sync();
        EXPECT_TRUE(waitUntil([&] { return !popover.isVisible(); }, 60000)) << "the popover stays open";
    }
}
