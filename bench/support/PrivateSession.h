#pragma once

// A Penwick of the benchmark's own: a home and XDG folders in a temporary folder, the offscreen
// platform and a private session bus, on which the benchmark asks what the program shows.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

namespace penwick::bench {

class PrivateSession {
public:
    // Where the program draws: always offscreen, or on the benchmark's display when it has one.
    enum class Screen { Offscreen, DisplayWhenThere };

    explicit PrivateSession(const QString& connectionName, Screen screen = Screen::Offscreen)
        : m_name(connectionName)
    {
        const QString root = m_folder.path();
        m_environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
            const QString folder = root + QLatin1Char('/') + QString::fromLatin1(name).toLower();
            QDir().mkpath(folder);
            m_environment.insert(QString::fromLatin1(name), folder);
        }
        QFile::setPermissions(root + QStringLiteral("/xdg_runtime_dir"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment.insert(QStringLiteral("HOME"), root);
        const bool onDisplay = screen == Screen::DisplayWhenThere && !qEnvironmentVariableIsEmpty("DISPLAY");
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), onDisplay ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
        m_bus.start(QStringLiteral("dbus-daemon"), { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        m_bus.waitForReadyRead(10000);
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    }
    ~PrivateSession()
    {
        QDBusConnection::disconnectFromBus(m_name);
        m_bus.kill();
        m_bus.waitForFinished(5000);
    }
    PrivateSession(const PrivateSession&) = delete;
    PrivateSession& operator=(const PrivateSession&) = delete;

    QString root() const { return m_folder.path(); }

    // The value of a string setting the program ships with.
    static QString bundledDefault(const QString& key)
    {
        QFile file(QStringLiteral(PENWICK_DEFAULTS));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QRegularExpression entry(QStringLiteral("<key>") + QRegularExpression::escape(key) + QStringLiteral("</key>\\s*<string>([^<]*)</string>"));
        return entry.match(QString::fromUtf8(file.readAll())).captured(1);
    }

    // What's New taken as seen, as by a person who has closed it: at launch it does not open,
    // modally, over the document. Only for a session with no settings written yet.
    void skipWhatsNew() const
    {
        QDir().mkpath(root() + QStringLiteral("/xdg_config_home/Penwick"));
        QFile plist(root() + QStringLiteral("/xdg_config_home/Penwick/Penwick.plist"));
        if (plist.open(QIODevice::WriteOnly))
            plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>whatsNewVersion</key><string>"
                + bundledDefault(QStringLiteral("whatsNewRealVersion")).toHtmlEscaped().toUtf8() + "</string></dict></plist>\n");
    }

    // Readies a process of the program for this session: its environment, the home as its
    // folder, its output dropped.
    void prepare(QProcess& program) const
    {
        program.setProcessEnvironment(m_environment);
        program.setWorkingDirectory(root());
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QProcess::nullDevice());
    }

    // The private bus, as this benchmark's own connection.
    QDBusConnection bus() const { return QDBusConnection::connectToBus(m_address, m_name); }

    // How many tabs the program's first window lists; 0 while it does not answer yet.
    int listedTabs()
    {
        QDBusConnection bus = this->bus();
        const QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.penwick.Penwick"),
            QStringLiteral("/org/penwick/Penwick"), QStringLiteral("org.penwick.Penwick.Documents"), QStringLiteral("Windows"));
        const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return 0;
        const QJsonArray windows = QJsonDocument::fromJson(reply.arguments().first().toString().toUtf8()).array();
        return windows.isEmpty() ? 0 : int(windows.first().toObject().value(QStringLiteral("documents")).toArray().size());
    }

protected:
    QTemporaryDir m_folder;
    QProcessEnvironment m_environment;

private:
    QProcess m_bus;
    QString m_address;
    QString m_name;
};

} // namespace penwick::bench
