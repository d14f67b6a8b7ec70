// One Penwick per session: a second start's message reaches the running copy, whose answer
// may run an event loop of its own (an alert that says a file could not be opened).
#include "platform/SingleInstance.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace penwick;

TEST(SingleInstance, AMessageAnsweredWithAnEventLoopOfItsOwnOutlivesTheSenderLeaving)
{
    const QString name = QStringLiteral("single-instance-test-%1").arg(QCoreApplication::applicationPid());
    platform::SingleInstance instance(name);
    QList<QByteArray> received;
    std::atomic<bool> senderDone = false;
    bool handlerReturned = false;
    ASSERT_TRUE(instance.becomePrimary([&](const QByteArray& message) {
        received << message;
        // As a modal alert does: events are handled (the sender leaves meanwhile) before the
        // handler returns.
        QEventLoop loop;
        QTimer poll;
        int turnsAfterSender = 0;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (senderDone && ++turnsAfterSender > 5)
                loop.quit();
        });
        poll.start(10);
        loop.exec();
        handlerReturned = true;
    }));

    // Sends from another thread, as a second start does, and waits until the handler is done.
    bool answered = false;
    const auto send = [&](const QByteArray& message) {
        handlerReturned = false;
        senderDone = false;
        std::thread sender([&] {
            answered = platform::SingleInstance::sendMessage(name, message, 20000);
            senderDone = true;
        });
        const bool ended = test::waitUntil([&] { return handlerReturned; }, 120000);
        sender.join();
        return ended;
    };
    ASSERT_TRUE(send("first"));
    EXPECT_TRUE(answered);
    // A second message after the first sender left still arrives.
    ASSERT_TRUE(send("second"));
    EXPECT_TRUE(answered);
    EXPECT_EQ(received, (QList<QByteArray> { "first", "second" }));
}
