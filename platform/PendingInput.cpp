#include "platform/PendingInput.h"

#include "platform/x11/X11Connection.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>

namespace penwick::platform {

void handleInputSentSoFar()
{
    if (xcb_connection_t* c = x11::connection()) {
        // A round trip: whatever the server sent before its answer has reached this process.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    // Qt's reader thread hands the events on; the signal's own notifier is left alone.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
        QThread::yieldCurrentThread();
    }
}

} // namespace penwick::platform
