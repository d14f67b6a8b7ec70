#include "platform/ApplicationStartup.h"

#include "platform/web/PageScheme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>

#include <csignal>
#include <malloc.h>
#include <unistd.h>

namespace penwick::platform {

bool hasDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return true; // the user chose one (offscreen, xcb, wayland ...)
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

QString noDisplayMessage(const QString& programName, const QString& command)
{
    return QStringLiteral("%1 needs a graphical display, and none was found (DISPLAY and WAYLAND_DISPLAY are unset).\n"
                          "Start it from a desktop session, or under a virtual display:\n"
                          "    xvfb-run -a %2\n")
        .arg(programName, command);
}

namespace {

QByteArray withSwitch(QByteArray flags, const QByteArray& flag)
{
    const QList<QByteArray> present = flags.split(' ');
    if (!present.contains(flag))
        flags += QByteArray(flags.isEmpty() ? "" : " ") + flag;
    return flags;
}

// `flags` with `value` in the list of the switch `name` ("--name=a,b"): the engine reads only
// the last of a repeated switch.
QByteArray withListedValue(const QByteArray& flags, const QByteArray& name, const QByteArray& value)
{
    QList<QByteArray> parts = flags.split(' ');
    parts.removeAll(QByteArray());
    const QByteArray prefix = name + '=';
    for (QByteArray& part : parts) {
        if (!part.startsWith(prefix))
            continue;
        if (!part.mid(prefix.size()).split(',').contains(value))
            part += (part.size() > prefix.size() ? "," : "") + value;
        return parts.join(' ');
    }
    parts.append(prefix + value);
    return parts.join(' ');
}

// Whether OpenGL here draws on the processor: asked to, or no graphics device this user may
// draw with. Asking OpenGL itself would cost a context, a tenth of a second and more at start.
bool openGLIsSoftware()
{
    const QByteArray forced = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    if (!forced.isEmpty() && forced != "0" && forced.toLower() != "false")
        return true;
    const QDir devices(QStringLiteral("/dev/dri"));
    for (const QString& node : devices.entryList({ QStringLiteral("renderD*") }, QDir::System)) {
        if (::access(QFile::encodeName(devices.filePath(node)).constData(), R_OK | W_OK) == 0)
            return false;
    }
    return true;
}

} // namespace

void prepareWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    PageScheme::registerScheme();
    // Chromium refuses to run its sandbox as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        for (const char* flag : { "--disable-gpu", "--disable-background-networking" })
            flags = withSwitch(flags, flag);
    }
    // No page script reads the pixels of a picture: the engine counts what the program's own
    // scheme serves as the page's own, so a page could otherwise read back any local image it
    // may show. Every way to read them goes: canvases never hand out their pixels, WebGL (which
    // refuses foreign pictures rather than marking the canvas) is off, and so are the video
    // frames of the codec interface, which read a picture without a canvas.
    flags = withSwitch(flags, "--disable-reading-from-canvas");
    flags = withSwitch(flags, "--disable-3d-apis");
    flags = withListedValue(flags, "--disable-blink-features", "WebCodecs");
    // No page sends a datagram or asks a name server for a name of its making. Peer connections
    // gather no UDP candidate and reach no STUN or TURN server over UDP, nor look up a name of
    // one, in any frame; no host name of theirs is announced over multicast, and no remote
    // resource comes over QUIC. What a peer connection still does (TURN over TCP, the lookup of
    // a TURN server's or a remote candidate's name) is kept from pages only by taking the
    // interfaces from their scripts (see WebProfile): this engine has no switch that removes
    // them, and none that keeps peer connections off TCP.
    flags = withSwitch(flags, "--force-webrtc-ip-handling-policy=disable_non_proxied_udp");
    flags = withListedValue(flags, "--disable-features", "WebRtcHideLocalIpsWithMdns");
    flags = withSwitch(flags, "--disable-quic");
    // The program collects a page's garbage once it has settled after a load (tens to hundreds
    // of megabytes of a long document's first layout and scripts), instead of leaving it until
    // the engine's own idle collection. Page scripts can call it too: it costs only their page.
    if (!flags.contains("--js-flags="))
        flags = withSwitch(flags, "--js-flags=--expose-gc");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // The engine describes its set-up (graphics, sandbox) at every start: news for no one who
    // runs the program. QT_LOGGING_RULES still turns it on.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

void matchDrawingToTheGraphicsHardware()
{
    // The offscreen platform draws nothing on any screen; tests keep the engine's own choice.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    if (!openGLIsSoftware())
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // A scene drawn in software shows only pages the engine composed in software.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", withSwitch(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--disable-gpu"));
}

namespace {

bool s_keepsLargeFreedMemory = false;
int s_mappedGrowth = 0;

} // namespace

void keepLargeFreedMemory()
{
    s_keepsLargeFreedMemory = true;
    // Up to this much is served from the heap and kept there when freed; a block above it is
    // mapped and unmapped as before. The layout of a paragraph takes about 35 bytes a
    // character in one block (some 700 MB for a line of 20 MB), freed and taken again at each
    // key in it: mapped anew, its fresh pages would cost several times the layout itself.
    // The setting is an int, and glibc takes any positive value; 1 GB stays well clear of its
    // limit.
    constexpr int kKept = 1024 * 1024 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, kKept);
    ::mallopt(M_TRIM_THRESHOLD, kKept);
}

void shareHeapsAmongThreads()
{
    ::mallopt(M_ARENA_MAX, 2);
}

void beginMappedGrowth()
{
    // Above a megabyte: the copies made before a block is mapped stay small.
    if (s_mappedGrowth++ == 0 && s_keepsLargeFreedMemory)
        ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
}

void endMappedGrowth()
{
    if (s_mappedGrowth > 0 && --s_mappedGrowth == 0 && s_keepsLargeFreedMemory)
        keepLargeFreedMemory();
}

void reportWritesPastTheFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace penwick::platform
