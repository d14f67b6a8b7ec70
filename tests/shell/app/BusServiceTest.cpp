/*
 * Tests a bus service that reports the program's windows and their documents as JSON over a
 * private D-Bus. The fixture writes two small Markdown files into a temporary folder and opens
 * them, with an untitled document, into two windows. It then registers the service on its own
 * connection and lets the pending show events run. Tests call a method from a second connection
 * and compare the decoded JSON with the window controllers' own state, or run the shipped shell
 * script with the private bus's address in its environment. With no windows and no main window,
 * the static JSON builders give empty arrays.
 */
#include "OpenDocument.h"
#include "PlainEditorViewController.h"

#include "PrivateBus.h"
#include "platform/StandardLocations.h"
#include "shell/PenwickBusService.h"
#include "shell/TVXAppDelegate.h"
#include "shell/TVXDocumentController.h"
#include "shell/TVXDocumentWindowController.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace penwick;

namespace {

// Two windows: the first with "a.md" and an untitled document, the second with "b.md",
// served on a private bus.
class BusService : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every later step talks over this bus, so without it the fixture stops here.
        ASSERT_TRUE(bus.isRunning());
        delegate.applicationWillFinishLaunching({ "Penwick" });
        a = open("a.md");
        // The new-window request is set only after this line, so the untitled document joins a's
        // window and the first window ends with two tabs.
        untitled = documents.openUntitledDocumentAndDisplay(true);
        untitled->editorViewController(); // the tab exists
        // From here on, a newly opened document gets its own window, so b becomes the second
        // window.
        documents.setOpenInNewWindowRequested(true);
        b = open("b.md");
        ASSERT_EQ(delegate.windowControllers().size(), 2);
        // The service has a connection named "penwick" and call() uses a separate "client" one, so
        // each call crosses the bus as a foreign program's would.
        ASSERT_TRUE(service.registerOn(bus.connect(QStringLiteral("penwick"))));
        // A shown window makes itself main once the events of its showing have run: let them run
        // now, not during a call, so that the main window the test reads is the one served.
        QCoreApplication::processEvents();
        // This delivers events that were posted while processEvents ran.
        QCoreApplication::sendPostedEvents();
    }
    TVXDocument* open(const QString& name)
    {
        const QString path = dir + "/" + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Each file holds one heading made from its name, for example "# a.md\n".
        file.write("# " + name.toUtf8() + "\n");
        file.close();
        return test::openDocument(documents, path, true);
    }
    // Calls a method of the service from another connection, as another program would.
    QJsonArray call(const QString& method)
    {
        // Without introspection: this thread also serves the call.
        const QDBusMessage message = QDBusMessage::createMethodCall(PenwickBusService::SERVICE_NAME,
            PenwickBusService::OBJECT_PATH, PenwickBusService::INTERFACE_NAME, method);
        QDBusPendingReply<QString> reply = bus.connect(QStringLiteral("client")).asyncCall(message);
        // The reply can only finish while this wait runs, because this same thread has to serve
        // the call.
        EXPECT_TRUE(test::waitUntil([&] { return reply.isFinished(); }));
        EXPECT_TRUE(reply.isValid()) << reply.error().message().toStdString();
        // If the reply is not a JSON array, this gives an empty array, so the size checks fail
        // cleanly.
        return QJsonDocument::fromJson(reply.value().toUtf8()).array();
    }

    QString dir = test::temporaryFolder();
    test::PrivateBus bus;
    test::PlainEditorFactoryScope factory;
    // Members are built in declaration order: the bus first, then the controller, then the
    // delegate that points at it, then the service that points at the delegate. They are destroyed
    // in reverse, so the service goes before the delegate.
    TVXDocumentController documents;
    TVXAppDelegate delegate { &documents };
    PenwickBusService service { &delegate };
    TVXDocument* a = nullptr;
    TVXDocument* untitled = nullptr;
    TVXDocument* b = nullptr;
};

} // namespace

TEST_F(BusService, ListsEachWindowWithItsDocumentsInTabOrder)
{
    // The array follows the order of delegate.windowControllers(), so index w is compared with
    // controller w.
    const QJsonArray windows = call(QStringLiteral("Windows"));
    ASSERT_EQ(windows.size(), 2);
    const QList<TVXDocumentWindowController*> controllers = delegate.windowControllers();
    TVXDocumentWindowController* main = delegate.mainWindowController();
    for (int w = 0; w < 2; ++w) {
        const QJsonObject window = windows.at(w).toObject();
        EXPECT_EQ(window.value("id").toString(), controllers.at(w)->uniqueID());
        // Only the window equal to mainWindowController() may carry "main": true.
        EXPECT_EQ(window.value("main").toBool(), controllers.at(w) == main);
    }
    const QJsonArray first = windows.at(0).toObject().value("documents").toArray();
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first.at(0).toObject().value("name").toString(), "a.md");
    EXPECT_EQ(first.at(0).toObject().value("path").toString(), a->filePath());
    EXPECT_EQ(first.at(0).toObject().value("id").toString(), a->uniqueID());
    // The untitled document was opened after a and holds the selected tab, so a is not front.
    EXPECT_FALSE(first.at(0).toObject().value("front").toBool());
    EXPECT_EQ(first.at(1).toObject().value("name").toString(), untitled->displayName());
    // An untitled document has no file, so its path is the empty string.
    EXPECT_EQ(first.at(1).toObject().value("path").toString(), "");
    EXPECT_TRUE(first.at(1).toObject().value("front").toBool()) << "the selected tab";
    EXPECT_FALSE(first.at(1).toObject().value("edited").toBool());
    const QJsonArray second = windows.at(1).toObject().value("documents").toArray();
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second.at(0).toObject().value("path").toString(), b->filePath());

    // Typing marks the document edited; a closed tab leaves the list.
    test::plainEditor(*a)->type(QStringLiteral("x"));
    QCoreApplication::processEvents(); // the typing's undo step closes
    // After the switch, a is both edited and front in the next reply.
    controllers.at(0)->switchToDocument(a);
    QJsonArray now = call(QStringLiteral("Windows")).at(0).toObject().value("documents").toArray();
    EXPECT_TRUE(now.at(0).toObject().value("edited").toBool());
    EXPECT_TRUE(now.at(0).toObject().value("front").toBool());
    controllers.at(0)->switchToDocument(untitled);
    // The untitled document is the active tab, so removing it leaves only a in the first window.
    ASSERT_TRUE(controllers.at(0)->removeActiveTabItem());
    now = call(QStringLiteral("Windows")).at(0).toObject().value("documents").toArray();
    EXPECT_EQ(now.size(), 1);
}

// PenwickMini's shipped shadow script asks the running Penwick through the bus.
TEST_F(BusService, TheShippedShadowScriptReadsTheFilesAndTheFrontDocument)
{
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Pointing the script's session bus at the private bus makes it reach this test's service and
    // not the desktop's.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral("/bin/sh"),
        { platform::resourcesDirectory() + QStringLiteral("/mini/ShadowScripts/org.penwick.Penwick.sh") });
    // The script gets up to 60000 ms; its standard error is shown if it fails.
    ASSERT_TRUE(test::waitUntil([&] { return script.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    const QJsonArray items = QJsonDocument::fromJson(script.readAllStandardOutput()).array();
    ASSERT_EQ(items.size(), 2) << "files only; the untitled document has no path";
    EXPECT_EQ(items.at(0).toObject().value("title").toString(), "a.md");
    EXPECT_EQ(items.at(0).toObject().value("path").toString(), a->filePath());
    EXPECT_EQ(items.at(1).toObject().value("path").toString(), b->filePath());
    TVXDocumentWindowController* main = delegate.mainWindowController();
    // b is active only if its window is the main one.
    EXPECT_EQ(items.at(1).toObject().value("active").toBool(), main == delegate.windowControllers().at(1));
    EXPECT_FALSE(items.at(0).toObject().value("active").toBool()) << "a.md is not the front document of its window";
}

// PenwickMini asks while another window than the main one was the person's: the script passes
// that window, and its front document is the active one.
TEST_F(BusService, TheShippedShadowScriptMarksTheFrontDocumentOfThePersonsWindow)
{
    // c opens in a third window, so two windows other than the main one can be told apart.
    documents.setOpenInNewWindowRequested(true);
    TVXDocument* c = open("c.md");
    const QList<TVXDocumentWindowController*> controllers = delegate.windowControllers();
    ASSERT_EQ(controllers.size(), 3);
    // With a in front of the first window, every window's front document is a file. The script
    // lists only files, so run() can find each front document.
    controllers.at(0)->switchToDocument(a);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    // This runs the script with PENWICK_WINDOW_ID set and returns the paths of the items marked
    // active.
    const auto run = [&](const QString& windowId) {
        QProcess script;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("PENWICK_WINDOW_ID"), windowId);
        script.setProcessEnvironment(environment);
        script.start(QStringLiteral("/bin/sh"),
            { platform::resourcesDirectory() + QStringLiteral("/mini/ShadowScripts/org.penwick.Penwick.sh") });
        EXPECT_TRUE(test::waitUntil([&] { return script.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
        QStringList active;
        for (const QJsonValue& item : QJsonDocument::fromJson(script.readAllStandardOutput()).array())
            if (item.toObject().value("active").toBool())
                active << item.toObject().value("path").toString();
        return active;
    };
    for (int w = 0; w < 3; ++w) {
        TVXDocumentWindowController* window = controllers.at(w);
        ASSERT_NE(window->window(), nullptr);
        if (window == delegate.mainWindowController())
            continue; // only another window than the main one tells them apart
        SCOPED_TRACE(w);
        // The window id is the native window id as decimal text.
        EXPECT_EQ(run(QString::number(window->window()->winId())), QStringList { window->document()->filePath() });
    }
    // No window, or one that is not Penwick's: the main window's front document.
    const QString mainFront = delegate.mainWindowController()->document()->filePath();
    EXPECT_EQ(run(QString()), QStringList { mainFront });
    EXPECT_EQ(run(QStringLiteral("12345")), QStringList { mainFront });
    EXPECT_TRUE(c->filePath().endsWith("c.md"));
}

TEST_F(BusService, WithNoApplicationTheListsAreEmpty)
{
    // A null main window with no controllers gives "[]" from both builders.
    EXPECT_EQ(PenwickBusService::windowsJSON({}, nullptr), "[]");
    EXPECT_EQ(PenwickBusService::shadowItemsJSON({}, nullptr), "[]");
}
