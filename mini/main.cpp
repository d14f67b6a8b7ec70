#include "AppDelegate.h"
#include "CoreMagicStrings.h"
#include "Extensions/Realm.h"
#include "platform/ApplicationStartup.h"
#include "platform/PendingInput.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

#include <cstdio>

namespace {
// How long a second start waits for the running copy's answer before it says that it goes on
// waiting.
constexpr int kHandOverPatienceMs = 4000;
} // namespace

int main(int argc, char* argv[])
{
    // First of all: even the start-up writes (settings, the database, the instance's socket)
    // may meet a file-size limit, and its signal would end the program without a word.
    penwick::platform::reportWritesPastTheFileSizeLimit();
    using penwick::platform::SingleInstance;
    const auto stillWaiting = [](qint64 processId) {
        std::fprintf(stderr, "PenwickMini is already running (process %lld) and has not answered yet; waiting for it.\n",
            static_cast<long long>(processId));
    };
    // A second start stands in for the shortcut: the running one toggles its popover. Handing
    // that over needs neither the display nor the application, which make most of a start's
    // time, so it is done before them.
    if (SingleInstance::runningProcessId(penwick::CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME)
        && SingleInstance::handOver(penwick::CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME,
            penwick::CoreMagicStrings::PENWICK_MINI_TOGGLE_MESSAGE, kHandOverPatienceMs, stillWaiting))
        return 0;
    if (!penwick::platform::hasDisplay()) {
        std::fputs(qPrintable(penwick::platform::noDisplayMessage(QStringLiteral("PenwickMini"), QString::fromLocal8Bit(argv[0]))), stderr);
        return 2;
    }
    penwick::platform::prepareWebEngine();
    penwick::platform::keepLargeFreedMemory();
    penwick::platform::shareHeapsAmongThreads();
    QApplication app(argc, argv);
    penwick::platform::matchDrawingToTheGraphicsHardware();
    QApplication::setApplicationName(QStringLiteral("PenwickMini"));
    QApplication::setOrganizationDomain(QStringLiteral("penwick.org"));
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(penwick::CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME);
    penwick::AppDelegate* delegate = nullptr;
    // SIGTERM and SIGINT end the program through the event loop, saving as a quit does. Caught
    // before the instance is claimed: from then on others find this process and may end it
    // (switching PenwickMini off in Preferences does), and the default action would kill it.
    bool endAsked = false;
    penwick::platform::handleTerminationSignals(&app, [&delegate, &endAsked] {
        if (delegate) {
            // Keys typed before the signal are the note's too, though the window may not have
            // read them yet.
            penwick::platform::handleInputSentSoFar();
            delegate->quitPenwickMini(nullptr);
        } else {
            endAsked = true;
        }
    });
    const auto handleMessage = [&delegate](const QByteArray& message) {
        if (delegate)
            delegate->handleMessage(message);
    };
    // Two starts at once: the one that did not get the lock hands over as above. One that is
    // still starting answers once its event loop runs, and is waited for as long as it lives.
    while (!instance.becomePrimary(handleMessage)) {
        const bool handedOver = SingleInstance::handOver(penwick::CoreMagicStrings::PENWICK_MINI_INSTANCE_NAME,
            penwick::CoreMagicStrings::PENWICK_MINI_TOGGLE_MESSAGE, kHandOverPatienceMs, stillWaiting);
        if (handedOver)
            return 0;
    }

    penwick::AppDelegate appDelegate;
    delegate = &appDelegate;
    appDelegate.applicationDidFinishLaunching();
    if (endAsked)
        appDelegate.quitPenwickMini(nullptr);
    const int result = app.exec();
    appDelegate.applicationWillTerminate();
    delegate = nullptr;
    // Notes still on their way go to the database, or beside it, before the program ends.
    penwick::RealmSetup::close();
    return result;
}
