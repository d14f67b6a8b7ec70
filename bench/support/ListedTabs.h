#pragma once

// How many tabs the first window of a Penwick on a private bus lists, asked over that bus; 0
// while it does not answer yet.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace penwick::bench {

inline int listedTabs(const QString& busAddress, const QString& connectionName)
{
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, connectionName);
    const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.penwick.Penwick"),
        QStringLiteral("/org/penwick/Penwick"), QStringLiteral("org.penwick.Penwick.Documents"), QStringLiteral("Windows"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    const QJsonArray windows = QJsonDocument::fromJson(reply.arguments().first().toString().toUtf8()).array();
    return windows.isEmpty() ? 0 : int(windows.first().toObject().value(QStringLiteral("documents")).toArray().size());
}

} // namespace penwick::bench
