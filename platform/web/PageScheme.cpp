#include "platform/web/PageScheme.h"
#include "platform/HeldFiles.h"

#include "platform/StandardLocations.h"
#include "platform/web/FrameSeals.h"
#include "platform/web/InterfaceSeal.h"
#include "platform/web/PagePolicy.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <atomic>
#include <functional>

namespace penwick::platform {

const QByteArray PageScheme::name = QByteArrayLiteral("pwpage");

namespace {

const QString kPageQuery = QStringLiteral("penwick-page=");
// The origins of images from beyond a page's folder, "images.<page origin's host>": of no folder,
// so that a page may show them and not read their pixels back. Not hosts hostFor() makes.
const QString kImageHostPrefix = QStringLiteral("images.");
// The origins of the media a page shows, "media.<page origin's host>".
const QString kMediaHostPrefix = QStringLiteral("media.");
// Where pages find the shared folders and files (see sharedAddresses).
const QString kSharedPath = QStringLiteral("/~penwick/");

bool hasHiddenPart(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::any_of(parts.cbegin(), parts.cend(), [](const QString& part) { return part.startsWith(QLatin1Char('.')); });
}

QString asFolder(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// Where `path` really is, or "" when nothing is there.
QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

QByteArray contentType(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return QByteArrayLiteral("text/html;charset=utf-8");
    if (suffix == QLatin1String("js") || suffix == QLatin1String("mjs"))
        return QByteArrayLiteral("text/javascript");
    if (suffix == QLatin1String("css"))
        return QByteArrayLiteral("text/css");
    if (suffix == QLatin1String("svg"))
        return QByteArrayLiteral("image/svg+xml");
    // The common image types need no shared MIME database, which a session may not list.
    static const QHash<QString, QByteArray> images {
        { QStringLiteral("png"), QByteArrayLiteral("image/png") },
        { QStringLiteral("jpg"), QByteArrayLiteral("image/jpeg") },
        { QStringLiteral("jpeg"), QByteArrayLiteral("image/jpeg") },
        { QStringLiteral("gif"), QByteArrayLiteral("image/gif") },
        { QStringLiteral("webp"), QByteArrayLiteral("image/webp") },
        { QStringLiteral("bmp"), QByteArrayLiteral("image/bmp") },
        { QStringLiteral("ico"), QByteArrayLiteral("image/x-icon") },
    };
    if (const auto type = images.constFind(suffix); type != images.cend())
        return *type;
    static const QMimeDatabase mimes;
    return mimes.mimeTypeForFile(file, QMimeDatabase::MatchExtension).name().toUtf8();
}

// Whether the tag named `name` (in lower case) opens at `at` (a '<').
bool tagOpensAt(const QString& html, qsizetype at, const QString& name)
{
    const qsizetype after = at + 1 + name.size();
    if (after >= html.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if ((html[at + 1 + i].unicode() | 0x20) != name[i].unicode())
            return false;
    }
    const QChar next = html[after];
    return next.isSpace() || next == QLatin1Char('>') || next == QLatin1Char('/');
}

// Which of the tags that may name a file to show opens at `at` (a '<'): its name in lower case,
// or "" for any other.
QString namedTagAt(const QString& html, qsizetype at)
{
    static const QStringList names { QStringLiteral("img"), QStringLiteral("video"), QStringLiteral("audio"), QStringLiteral("source"),
        QStringLiteral("track"), QStringLiteral("link"), QStringLiteral("style") };
    for (const QString& name : names) {
        if (tagOpensAt(html, at, name))
            return name;
    }
    return QString();
}

// Whether "file:" stands anywhere in `text`, in any case. Each update of a long page asks it:
// a search for the colon, checking the four characters before each, takes a tenth of the time
// of a case-insensitive search for the word (0.3 ms against 4-5 ms for a page of 1.5 MB).
bool mentionsFileScheme(QStringView text)
{
    for (qsizetype colon = text.indexOf(u':', 4); colon >= 0; colon = text.indexOf(u':', colon + 1)) {
        if (text.sliced(colon - 4, 4).compare(u"file", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

void PageScheme::registerScheme()
{
    static bool registered = false;
    if (std::exchange(registered, true))
        return;
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // No local access: with it, every CORS request of a page (module scripts, JSON imports,
    // images and style sheets marked crossorigin) may read any file: address. Not CORS-enabled
    // either: no origin reads what another is served.
    scheme.setFlags({});
    QWebEngineUrlScheme::registerScheme(scheme);
}

PageScheme::PageScheme(QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
{
    addSharedFolder(resourcesDirectory());
    addSharedFolder(QStringLiteral("/usr/share/javascript")); // MathJax and other script libraries
}

void PageScheme::addSharedFolder(const QString& folder)
{
    const QString real = canonical(folder);
    if (real.isEmpty() || !QFileInfo(real).isDir())
        return;
    qsizetype index = m_shared.indexOf(asFolder(real));
    if (index < 0) {
        index = m_shared.size();
        m_shared.append(asFolder(real));
        m_sharedFolderNames.append(qMakePair(asFolder(real), index));
    }
    const QString named = asFolder(QDir::cleanPath(QDir(folder).absolutePath()));
    if (!m_sharedFolderNames.contains(qMakePair(named, index)))
        m_sharedFolderNames.append(qMakePair(named, index));
    publishSharedAddresses();
}

void PageScheme::addSharedFile(const QString& file)
{
    const QString real = canonical(file);
    if (real.isEmpty())
        return;
    qsizetype index = m_sharedFiles.indexOf(real);
    if (index < 0) {
        index = m_sharedFiles.size();
        m_sharedFiles.append(real);
        m_sharedFileNames.append(qMakePair(real, index));
    }
    const QString named = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    if (!m_sharedFileNames.contains(qMakePair(named, index)))
        m_sharedFileNames.append(qMakePair(named, index));
    publishSharedAddresses();
}

namespace {

// What the shared folders and files are named by in markup (a folder ending with "/", or a
// file), and their addresses; longest first. Written on the window's thread, read by workers.
struct SharedAddresses {
    QMutex lock;
    QList<QPair<QString, QString>> byLocalPath;
};

SharedAddresses& sharedAddresses()
{
    static SharedAddresses addresses;
    return addresses;
}

// `html` with the src and href attributes that name a shared folder's file or a shared file
// naming it by its own address.
QString withSharedAddresses(const QString& html)
{
    QList<QPair<QString, QString>> byLocalPath;
    {
        QMutexLocker locked(&sharedAddresses().lock);
        byLocalPath = sharedAddresses().byLocalPath;
    }
    // A long page names none of them, as a rule: a search for each tells at once.
    if (std::none_of(byLocalPath.cbegin(), byLocalPath.cend(), [&html](const auto& shared) {
            return html.contains(shared.first) || html.contains(QString::fromUtf8(QUrl::toPercentEncoding(shared.first, "/")));
        }))
        return html;
    static const QRegularExpression address(
        QStringLiteral(R"re(\b((?:src|href)\s*=\s*["']?)(?:file://(?:localhost)?)?(/[^"'\s>?#]*))re"), QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype done = 0;
    for (auto it = address.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        const QString path = QUrl::fromPercentEncoding(found.captured(2).toUtf8());
        for (const auto& [local, alias] : std::as_const(byLocalPath)) {
            const bool folder = local.endsWith(QLatin1Char('/'));
            if (folder ? !path.startsWith(local) : path != local)
                continue;
            QString named = alias;
            if (folder)
                named += QString::fromUtf8(QUrl::toPercentEncoding(path.mid(local.size()), "/"));
            out += QStringView(html).mid(done, found.capturedStart(0) - done);
            out += found.captured(1) + named;
            done = found.capturedEnd(0);
            break;
        }
    }
    if (done == 0)
        return html;
    out += QStringView(html).mid(done);
    return out;
}

} // namespace

void PageScheme::publishSharedAddresses() const
{
    QList<QPair<QString, QString>> byLocalPath;
    for (const auto& [named, index] : m_sharedFolderNames)
        byLocalPath.append(qMakePair(named, kSharedPath + QLatin1Char('d') + QString::number(index) + QLatin1Char('/')));
    for (const auto& [named, index] : m_sharedFileNames) {
        byLocalPath.append(qMakePair(named,
            kSharedPath + QLatin1Char('f') + QString::number(index) + QLatin1Char('/') + QFileInfo(m_sharedFiles.at(index)).fileName()));
    }
    // A file inside a shared folder by the file's own address, a folder inside another by its own.
    std::sort(byLocalPath.begin(), byLocalPath.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    QMutexLocker locked(&sharedAddresses().lock);
    sharedAddresses().byLocalPath = std::move(byLocalPath);
}

bool PageScheme::isShared(const QString& canonicalPath) const
{
    if (m_sharedFiles.contains(canonicalPath))
        return true;
    return std::any_of(m_shared.cbegin(), m_shared.cend(), [&](const QString& folder) { return canonicalPath.startsWith(folder); });
}

QString PageScheme::withPageAddresses(const QString& given, const QString& origin)
{
    if (origin.isEmpty())
        return given;
    const QString html = withSharedAddresses(given);
    if (!mentionsFileScheme(html))
        return html;
    // file:///path and file://localhost/path; a file: address naming another host stays (and loads nothing).
    static const QRegularExpression address(QStringLiteral(
                                                "((?:\\b(?:src|href)\\s*=\\s*[\"']?)|(?:url\\(\\s*[\"']?))file://(?:localhost)?(?=/)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = html;
    out.replace(address, QStringLiteral("\\1") + origin);
    return out;
}

PageScheme* PageScheme::instance()
{
    static PageScheme* handler = new PageScheme(nullptr);
    return handler;
}

bool PageScheme::isPageUrl(const QUrl& url)
{
    return url.scheme() == QLatin1String(name);
}

QUrl PageScheme::toFileUrl(const QUrl& url)
{
    if (!isPageUrl(url))
        return url;
    const QString host = isImageAddress(url) ? url.host().mid(kImageHostPrefix.size())
        : isMediaAddress(url)                ? url.host().mid(kMediaHostPrefix.size())
                                             : url.host();
    const QString path = instance()->realPath(host, url.path(QUrl::FullyDecoded));
    if (path.isEmpty())
        return QUrl();
    QUrl file = QUrl::fromLocalFile(path);
    if (url.hasQuery() && !url.query().startsWith(kPageQuery))
        file.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (url.hasFragment())
        file.setFragment(url.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    return file;
}

namespace {

// The same file on the origin "<prefix><page host>", without query or fragment.
QUrl onOriginOfPrefix(const QUrl& url, const QString& prefix)
{
    QUrl moved = url;
    if (!PageScheme::isPageUrl(url) || !url.host().startsWith(prefix))
        moved.setHost(prefix + url.host());
    moved.setQuery(QString());
    moved.setFragment(QString());
    return moved;
}

} // namespace

QUrl PageScheme::imageAddress(const QUrl& url)
{
    return onOriginOfPrefix(url, kImageHostPrefix);
}

QUrl PageScheme::mediaAddress(const QUrl& url)
{
    return onOriginOfPrefix(url, kMediaHostPrefix);
}

bool PageScheme::isMediaAddress(const QUrl& url)
{
    return isPageUrl(url) && url.host().startsWith(kMediaHostPrefix);
}

bool PageScheme::isMediaFile(const QString& file)
{
    const QByteArray type = contentType(file);
    return type.startsWith("audio/") || type.startsWith("video/") || type == "application/ogg";
}

QByteArray PageScheme::contentTypeOf(const QString& file)
{
    return contentType(file);
}

bool PageScheme::isImageAddress(const QUrl& url)
{
    return isPageUrl(url) && url.host().startsWith(kImageHostPrefix);
}

QString PageScheme::hostFor(const QString& folder)
{
    const QString cleaned = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
    const QString real = cleaned.isEmpty() ? QString() : canonical(cleaned);
    // No folder: an origin served the shared folders only.
    const QString key = cleaned.isEmpty() ? QString() : asFolder(real.isEmpty() ? cleaned : real);
    QString host = m_hostOfFolder.value(key);
    if (host.isEmpty()) {
        host = newHost();
        m_hostOfFolder.insert(key, host);
        m_folderOfHost.insert(host, key);
        if (!cleaned.isEmpty())
            m_namedFolderOfHost.insert(host, asFolder(cleaned));
    }
    return host;
}

QString PageScheme::newHost()
{
    // Unguessable, so that a page cannot name another folder's origin.
    const quint64 a = QRandomGenerator::system()->generate64();
    return QStringLiteral("f%1").arg(a, 16, 16, QLatin1Char('0'));
}

QUrl PageScheme::frameAddress(const QUrl& url)
{
    const auto folder = m_folderOfHost.constFind(url.host());
    if (folder == m_folderOfHost.cend())
        return url;
    const QString host = newHost();
    m_parentOfFrameHost.insert(host, url.host());
    m_namedFolderOfHost.insert(host, m_namedFolderOfHost.value(url.host()));
    m_folderOfHost.insert(host, *folder);
    QUrl frame = url;
    frame.setHost(host);
    return frame;
}

QString PageScheme::namedFolderOf(const QString& host) const
{
    const QString named = m_namedFolderOfHost.value(host);
    return named.isEmpty() ? m_folderOfHost.value(host) : named;
}

QString PageScheme::pagePathOf(const QString& host, const QString& real) const
{
    // The folder's own names never show in its pages' addresses (the person's name among
    // them): each is left empty, so that the path keeps its depth and relative addresses,
    // "../" among them, resolve as they would against the folder itself. A file's names never
    // are empty, so nothing else reads the same.
    const QStringList folder = namedFolderOf(host).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList parts = real.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    qsizetype common = 0;
    while (common < folder.size() && common < parts.size() && folder.at(common) == parts.at(common))
        ++common;
    QString path = QString(common + 1, QLatin1Char('/')) + parts.mid(common).join(QLatin1Char('/'));
    if (real.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString PageScheme::realPath(const QString& host, const QString& path) const
{
    if (path.startsWith(kSharedPath)) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'), kSharedPath.size());
        const QStringView kind = QStringView(path).mid(kSharedPath.size(), 1);
        bool number = false;
        const qsizetype index = slash < 0 ? -1 : QStringView(path).mid(kSharedPath.size() + 1, slash - kSharedPath.size() - 1).toLongLong(&number);
        const QString rest = slash < 0 ? QString() : path.mid(slash + 1);
        if (!number || index < 0)
            return QString();
        if (kind == u"d" && index < m_shared.size())
            return m_shared.at(index) + rest;
        if (kind == u"f" && index < m_sharedFiles.size() && rest == QFileInfo(m_sharedFiles.at(index)).fileName())
            return m_sharedFiles.at(index);
        return QString();
    }
    qsizetype slashes = 0;
    while (slashes < path.size() && path.at(slashes) == QLatin1Char('/'))
        ++slashes;
    if (slashes <= 1)
        return path; // a plain absolute path (or none)
    const QStringList names = namedFolderOf(host).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype empty = slashes - 1;
    if (empty > names.size())
        return QString(); // more than the folder's depth: no address of its pages
    QString real = QLatin1Char('/') + names.mid(0, empty).join(QLatin1Char('/'));
    const QString rest = path.mid(slashes);
    if (!rest.isEmpty() || path.endsWith(QLatin1Char('/')))
        real = asFolder(real) + rest;
    return real;
}

QString PageScheme::originOf(const QString& folder)
{
    return QLatin1String(name) + QStringLiteral("://") + hostFor(folder);
}

QUrl PageScheme::addPage(const void* owner, const QString& folder, const QByteArray& html)
{
    Page page;
    page.host = hostFor(folder);
    page.path = pagePathOf(page.host, asFolder(QDir::cleanPath(QDir(folder).absolutePath())));
    page.query = kPageQuery + QString::number(++m_serial);
    page.html = html;
    QUrl url;
    url.setScheme(QLatin1String(name));
    url.setHost(page.host);
    url.setPath(page.path);
    url.setQuery(page.query);
    m_pages.insert(owner, std::move(page));
    return url;
}

QUrl PageScheme::addFilePage(const void* owner, const QString& file, const QString& folder)
{
    Page page;
    page.host = hostFor(folder);
    page.file = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    // A page of no folder (a site's page kept in the program's data) is not told where it is kept.
    page.path = namedFolderOf(page.host).isEmpty() ? QLatin1Char('/') + QFileInfo(page.file).fileName() : pagePathOf(page.host, page.file);
    QUrl url;
    url.setScheme(QLatin1String(name));
    url.setHost(page.host);
    url.setPath(page.path);
    m_pages.insert(owner, std::move(page));
    return url;
}

void PageScheme::removePages(const void* owner)
{
    m_pages.remove(owner);
}

QString PageScheme::servedFile(const QString& host, const QString& address, bool forImage) const
{
    const QString path = realPath(host, address);
    if (!path.startsWith(QLatin1Char('/')))
        return QString();
    const QString real = fileAt(host, QDir::cleanPath(path), forImage);
    if (real.isEmpty())
        return QString();
    if (isShared(real))
        return real;
    const QString folder = m_folderOfHost.value(host);
    if (folder.isEmpty() || !real.startsWith(folder))
        return QString();
    // Hidden files and folders (keys, settings, version control) stay out of every page.
    const QStringList inside = real.mid(folder.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : inside) {
        if (part.startsWith(QLatin1Char('.')))
            return QString();
    }
    return real;
}

QString PageScheme::servedImage(const QString& host, const QString& address) const
{
    const QString path = realPath(host, address);
    if (!path.startsWith(QLatin1Char('/')))
        return QString();
    const QString real = fileAt(host, QDir::cleanPath(path), true);
    if (real.isEmpty() || !isShownTo(host, real) || !contentType(real).startsWith("image/"))
        return QString();
    const QStringList parts = real.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (std::any_of(parts.cbegin(), parts.cend(), [](const QString& part) { return part.startsWith(QLatin1Char('.')); }))
        return QString();
    return real;
}

QString PageScheme::servedMedia(const QString& host, const QString& address) const
{
    // Addresses hide the folder's names, as the page's own do.
    const QString path = realPath(host, address);
    if (!path.startsWith(QLatin1Char('/')))
        return QString();
    const QString real = fileAt(host, QDir::cleanPath(path), false);
    if (real.isEmpty() || !isShownTo(host, real) || !isMediaFile(real) || hasHiddenPart(real))
        return QString();
    return real;
}

bool PageScheme::isShownTo(const QString& host, const QString& file) const
{
    if (file.isEmpty())
        return false;
    if (isShared(file))
        return true;
    if (m_shown.value(host).contains(file))
        return true;
    // A frame's page shows what the page around it shows.
    const QString parent = m_parentOfFrameHost.value(host);
    return !parent.isEmpty() && m_shown.value(parent).contains(file);
}

QString PageScheme::servedFileTo(const QUrl& initiator, const QUrl& url) const
{
    const QString served = servedFile(url.host(), url.path(QUrl::FullyDecoded));
    // A frame's own page is asked for by the page around it.
    const bool sameOrigin = initiator.isEmpty()
        || (isPageUrl(initiator) && (initiator.host() == url.host() || initiator.host() == m_parentOfFrameHost.value(url.host())));
    return sameOrigin || isShared(served) ? served : QString();
}

QUrl PageScheme::shownAddress(const QUrl& base, const QString& address)
{
    QString written = address.trimmed();
    written.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return base.resolved(QUrl(written));
}

namespace {
std::atomic<quint64> s_shownFileLookups { 0 };
thread_local quint64 t_shownFileLookups = 0;
thread_local quint64 t_requestLookups = 0;

// The regular file at `real` (canonical), or "".
QString ifFile(const QString& real)
{
    return !real.isEmpty() && QFileInfo(real).isFile() ? real : QString();
}

// Where a shown file really is ("" when nothing is there), counted.
QString lookedUp(const QString& cleaned)
{
    ++s_shownFileLookups;
    ++t_shownFileLookups;
    return canonical(cleaned);
}
} // namespace

quint64 PageScheme::requestLookupsOnThisThread()
{
    return t_requestLookups;
}

QString PageScheme::fileAt(const QString& host, const QString& cleaned, bool trustMissing) const
{
    // A page may name a hundred thousand images, each asked for at every change of its body:
    // looked up once with the markup (off the window's thread), each is answered from that. A
    // file missing then may have been written since (a style sheet the page loads again), unless
    // the engine asks for it again only with new markup. A frame's page is noted under its own origin.
    if (const auto noted = m_noted.constFind(host); noted != m_noted.cend()) {
        if (const auto file = noted->constFind(cleaned); file != noted->cend() && (trustMissing || !file->isEmpty()))
            return *file;
    }
    ++t_requestLookups;
    return ifFile(canonical(cleaned));
}

quint64 PageScheme::shownFileLookups()
{
    return s_shownFileLookups.load();
}

quint64 PageScheme::shownFileLookupsOnThisThread()
{
    return t_shownFileLookups;
}

QString PageScheme::shownPath(const QUrl& fileUrl)
{
    return shownPathOf(QDir::cleanPath(fileUrl.toLocalFile()));
}

QString PageScheme::shownPathOf(const QString& cleaned)
{
    // A file not there yet counts once it is.
    const QString real = lookedUp(cleaned);
    return real.isEmpty() ? cleaned : real;
}

void PageScheme::addShown(const QString& host, const QUrl& address)
{
    const QUrl url = toFileUrl(address);
    if (url.isLocalFile())
        m_shown[host].insert(shownPath(url));
}

void PageScheme::addShown(const QString& host, const QUrl& base, const QString& address)
{
    addShown(host, shownAddress(base, address));
}

void PageScheme::addShownFiles(const QString& html, const QString& folder, const QString& host)
{
    noteShown(host.isEmpty() ? hostFor(folder) : host, html, QUrl::fromLocalFile(asFolder(folder)));
}

PageScheme::ShownFiles PageScheme::shownFilesIn(const QString& html, const QString& folder)
{
    return shownFilesAt(html, QUrl::fromLocalFile(asFolder(folder)));
}

PageScheme::ShownFiles PageScheme::shownFilesAt(const QString& html, const QUrl& base)
{
    // Addresses of the program's own pages name their files through what the scheme knows:
    // those are looked up where the scheme lives.
    ShownFiles files;
    QSet<QUrl> seenPages;
    shownIn(html, base, [&](const QUrl& url) {
        if (isPageUrl(url)) {
            if (!seenPages.contains(url)) {
                seenPages.insert(url);
                files.pageAddresses.append(url);
            }
        } else if (url.isLocalFile()) {
            const QString cleaned = QDir::cleanPath(url.toLocalFile());
            if (!files.files.contains(cleaned)) {
                const QString real = lookedUp(cleaned);
                files.paths.append(real.isEmpty() ? cleaned : real); // a file not there yet counts once it is
                files.files.insert(cleaned, ifFile(real));
            }
        }
    });
    return files;
}

QString PageScheme::withMissingPictures(const QString& html, const QString& folder, ShownFiles& files)
{
    // The engine gives every picture that fails to load a tree of its own for its broken icon
    // and text, some 12 KB each: a page naming a hundred thousand missing pictures took 1.5 GB.
    // One picture for them all, asked for once, takes next to nothing.
    if (std::none_of(files.files.cbegin(), files.files.cend(), [](const QString& file) { return file.isEmpty(); }))
        return html;
    // A base element resolves the addresses elsewhere than the look-up did.
    if (html.contains(QLatin1String("<base"), Qt::CaseInsensitive))
        return html;
    static const QString img = QStringLiteral("img");
    static const QRegularExpression source(
        QStringLiteral(R"re(\ssrc\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression handler(QStringLiteral(R"re(\son[a-z]+\s*=)re"), QRegularExpression::CaseInsensitiveOption);
    // The program's own picture stays where it is: looked up once, and answered from here as the
    // files the markup names are.
    static const QString picture = canonical(resourcesDirectory() + QStringLiteral("/Images/missingPicture.png"));
    static const QString missing = QLatin1String("src=\"") + QString::fromUtf8(QUrl::toPercentEncoding(picture, "/")) + QLatin1Char('"');
    const QUrl base = QUrl::fromLocalFile(asFolder(folder));
    QString out;
    qsizetype done = 0;
    for (qsizetype at = 0; (at = html.indexOf(QLatin1Char('<'), at)) >= 0; ++at) {
        if (!tagOpensAt(html, at, img))
            continue;
        const qsizetype end = html.indexOf(QLatin1Char('>'), at);
        if (end < 0)
            break;
        const QStringView tag = QStringView(html).mid(at, end - at);
        // A picture with other sources may show one of those; one that handles its own load or
        // failure keeps it.
        const bool ownWay = tag.contains(u"srcset", Qt::CaseInsensitive) || handler.match(tag).hasMatch();
        const QRegularExpressionMatch found = ownWay ? QRegularExpressionMatch() : source.match(tag);
        if (found.hasMatch()) {
            const int value = found.hasCaptured(1) ? 1 : found.hasCaptured(2) ? 2 : 3;
            const QUrl url = shownAddress(base, found.captured(value));
            const auto file = url.isLocalFile() ? files.files.constFind(QDir::cleanPath(url.toLocalFile())) : files.files.cend();
            if (file != files.files.cend() && file->isEmpty()) {
                // The space before the attribute stays.
                out += QStringView(html).mid(done, at + found.capturedStart(0) + 1 - done);
                out += missing;
                done = at + found.capturedEnd(0);
            }
        }
        at = end;
    }
    if (done == 0)
        return html;
    out += QStringView(html).mid(done);
    files.files.insert(picture, picture);
    return out;
}

void PageScheme::addShownFiles(const QString& folder, const ShownFiles& files)
{
    noteShownFiles(hostFor(folder), files);
}

void PageScheme::noteShownFiles(const QString& host, const ShownFiles& files)
{
    // What the markup last named replaces what was named before (a file's state of then is
    // not kept beyond the next change); the old table goes on a worker, however long.
    QHash<QString, QString> replaced = std::exchange(m_noted[host], files.files);
    if (replaced.size() > 1024)
        QThreadPool::globalInstance()->start([old = std::move(replaced)]() mutable { old = {}; });
    QSet<QString>& shown = m_shown[host];
    for (const QString& path : files.paths)
        shown.insert(path);
    for (const QUrl& address : files.pageAddresses)
        addShown(host, address);
}

void PageScheme::noteShown(const QString& host, const QString& html, const QUrl& base)
{
    noteShownFiles(host, shownFilesAt(html, base));
}

void PageScheme::shownIn(const QString& html, const QUrl& base, const std::function<void(const QUrl&)>& found)
{
    const auto note = [&base, &found](const QString& address) { found(shownAddress(base, address)); };
    static const QRegularExpression attribute(QStringLiteral(R"re(\s(src|poster|href|rel)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression import(QStringLiteral(R"re(@import\s+(?:url\(\s*)?(?:"([^"]*)"|'([^']*)'|([^\s"')]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    // Each update of a long page passes here: the tags are found by their '<', and their names
    // compared in place, far faster than a search for each name.
    for (qsizetype at = 0; (at = html.indexOf(QLatin1Char('<'), at)) >= 0;) {
        const QString name = namedTagAt(html, at);
        if (name.isEmpty()) {
            ++at;
            continue;
        }
        const qsizetype end = html.indexOf(QLatin1Char('>'), at);
        if (end < 0)
            break;
        if (name == QLatin1String("style")) {
            const qsizetype close = html.indexOf(QLatin1String("</style"), end, Qt::CaseInsensitive);
            const QStringView sheet = QStringView(html).mid(end + 1, (close < 0 ? html.size() : close) - end - 1);
            for (auto it = import.globalMatch(sheet); it.hasNext();) {
                const QRegularExpressionMatch found = it.next();
                note(found.captured(1) + found.captured(2) + found.captured(3));
            }
            at = close < 0 ? end : close;
            continue;
        }
        const bool media = name == QLatin1String("img") || name == QLatin1String("video") || name == QLatin1String("audio")
            || name == QLatin1String("source") || name == QLatin1String("track");
        const bool link = name == QLatin1String("link");
        if (!media && !link) {
            at = end;
            continue;
        }
        QString href;
        bool stylesheet = false;
        for (auto it = attribute.globalMatch(QStringView(html).mid(at, end - at)); it.hasNext();) {
            const QRegularExpressionMatch found = it.next();
            const QString key = found.captured(1).toLower();
            const QString value = found.captured(2) + found.captured(3) + found.captured(4);
            if (media && (key == QLatin1String("src") || key == QLatin1String("poster")))
                note(value);
            else if (link && key == QLatin1String("href"))
                href = value;
            else if (link && key == QLatin1String("rel"))
                stylesheet = value.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QLatin1String("stylesheet"), Qt::CaseInsensitive);
        }
        if (stylesheet && !href.isEmpty())
            note(href);
        at = end;
    }
}

void PageScheme::addImportsOf(const QString& host, const QString& sheet, const QByteArray& text)
{
    static const QRegularExpression import(QStringLiteral(R"re(@import\s+(?:url\(\s*)?(?:"([^"]*)"|'([^']*)'|([^\s"')]+)))re"),
        QRegularExpression::CaseInsensitiveOption);
    if (!text.contains("@import"))
        return;
    const QUrl base = QUrl::fromLocalFile(sheet);
    const QString css = QString::fromUtf8(text);
    for (auto it = import.globalMatch(css); it.hasNext();) {
        const QRegularExpressionMatch found = it.next();
        addShown(host, base, found.captured(1) + found.captured(2) + found.captured(3));
    }
}

void PageScheme::addShownInFile(const QString& host, const QString& file)
{
    QFile page(file);
    if (!page.open(QIODevice::ReadOnly))
        return;
    // What the page shows is named near its top, as a rule; a page larger than this still
    // shows what it names within it.
    noteShown(host, QString::fromUtf8(page.read(8 * 1024 * 1024)), QUrl::fromLocalFile(file));
}

void PageScheme::replyWithHtml(QWebEngineUrlRequestJob* job, const QByteArray& html, bool prepared)
{
    // Every document served here runs under the page policy, whoever made it: the program, a
    // site whose page was fetched, a frame's page of the folder, with the interfaces closed
    // before its first script; the frames its markup names are sealed (a page given as text
    // was, where it was put together).
    auto* buffer = new QBuffer(job);
    buffer->setData(withHeadStart(prepared ? html : withFrameSeals(html), pagePolicyElement() + interfaceSealElement()));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
}

void PageScheme::replyWithPage(QWebEngineUrlRequestJob* job, const QString& file)
{
    QFile page(file);
    if (!page.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    replyWithHtml(job, page.readAll());
}

void PageScheme::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    const QString host = url.host();
    const QString path = url.path(QUrl::FullyDecoded);
    if (isImageAddress(url)) {
        const QString image = servedImage(host.mid(kImageHostPrefix.size()), path);
        auto* file = new QFile(image, job);
        if (image.isEmpty() || HeldFiles::isHeld(image) || !file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(contentType(image), file);
        return;
    }
    if (isMediaAddress(url)) {
        const QString media = servedMedia(host.mid(kMediaHostPrefix.size()), path);
        auto* file = new QFile(media, job);
        if (media.isEmpty() || HeldFiles::isHeld(media) || !file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(contentType(media), file);
        return;
    }
    // Only the page's own origin is served its folder: another page may not even show it.
    const QUrl initiator = job->initiator();
    const bool sameOrigin = initiator.isEmpty() || (isPageUrl(initiator) && initiator.host() == host);

    for (const Page& page : std::as_const(m_pages)) {
        if (page.host != host || page.path != path || (page.file.isEmpty() && url.query() != page.query))
            continue;
        if (!sameOrigin)
            break;
        if (!page.file.isEmpty()) {
            addShownInFile(host, page.file);
            replyWithPage(job, page.file);
            return;
        }
        replyWithHtml(job, page.html, true);
        return;
    }
    const QString served = servedFileTo(initiator, url);
    if (served.isEmpty() || HeldFiles::isHeld(served)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // A frame's page: what it shows, it may load; it runs under the same policy as any page.
    if (contentType(served).startsWith("text/html")) {
        addShownInFile(host, served);
        replyWithPage(job, served);
        return;
    }
    auto* file = new QFile(served, job);
    if (!file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(contentType(served), file);
}

} // namespace penwick::platform
