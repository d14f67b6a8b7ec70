#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace penwick::platform {

// Where the program's web views get their pages: "pwpage://<origin>/<absolute path>" stands
// for that file. Every folder a page is shown for gets an origin of its own, which is served
// that folder (hidden entries aside) and the shared folders (the program's resources, the
// system's script libraries, style folders), and nothing else; file: addresses do not load
// in these pages at all. So a page may show and run what its own folder holds and no other local
// file (LocalFileGuard and StyleSheetServer keep its scripts from reading even those). Pages
// given as text are served from memory under their folder.
class PageScheme : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    static const QByteArray name;

    // Makes the scheme known to the engine; before the application object exists.
    static void registerScheme();
    // The handler of the shared profile.
    static PageScheme* instance();

    // The address of `html` shown as a page whose relative addresses resolve in `folder`.
    // Each owner has one page at a time: a new one replaces its last.
    QUrl addPage(const void* owner, const QString& folder, const QByteArray& html);
    // The address of the file `file` shown as a page of the origin of `folder`.
    QUrl addFilePage(const void* owner, const QString& file, const QString& folder);
    void removePages(const void* owner);
    // What the page of `owner` given as text serves ("" when it has none).
    QByteArray pageText(const void* owner) const { return m_pages.value(owner).html; }

    // The origin ("pwpage://<host>") of the pages of `folder` ("": of no folder, for pages
    // from elsewhere).
    QString originOf(const QString& folder);
    // A folder every origin is served (read-only things such as style sheets and libraries).
    void addSharedFolder(const QString& folder);
    // A single file every origin is served (a style sheet chosen from anywhere).
    void addSharedFile(const QString& file);
    // `html` with its file: addresses (in src and href attributes and CSS url()) turned into
    // addresses of `origin`, which serves what lies in its folder or a shared one; with no
    // origin (no page loaded yet) they stay.
    static QString withPageAddresses(const QString& html, const QString& origin);
    // The file URL a page address stands for; other addresses unchanged.
    static QUrl toFileUrl(const QUrl& url);
    static bool isPageUrl(const QUrl& url);
    // The address `url` has when the engine asks for it as an image and the page's origin does
    // not serve it: an origin of its own that serves images only (see servedImage). The request
    // filter alone gives addresses this form.
    static QUrl imageAddress(const QUrl& url);
    static bool isImageAddress(const QUrl& url);
    // The address `url` (of a page's frame) has when it is served from an origin of its own, of
    // the same folder: no page reads another's document, so none reads a local HTML page by
    // showing it in a frame. The request filter alone gives addresses this form. `url` itself
    // when the scheme does not know its origin.
    QUrl frameAddress(const QUrl& url);
    // The content type a file is served with.
    static QByteArray contentTypeOf(const QString& file);

    // What a page of `host` may be served at `path` (an absolute path): the file to read, or
    // "" when nothing is served. Pages held in memory are not files and are not looked up here.
    QString servedFile(const QString& host, const QString& path) const;
    // What an image request may be served at `path` beyond that: an image file that a page's
    // own markup shows (see addShownImages), as a document may show one from a folder beside its
    // own, hidden entries aside; "" for none. A page's script can draw an image it shows, so an
    // image no page shows is not served: a script could otherwise read any picture of the disk.
    QString servedImage(const QString& path) const;
    // What a request from a page of `initiator` for `url` is served from a folder: servedFile
    // when the page's origin is the address's own (another origin may not even show what a
    // folder holds) or the file is shared; "" otherwise.
    QString servedFileTo(const QUrl& initiator, const QUrl& url) const;
    // Notes the local images that the `<img>` elements of `html` show, relative addresses taken
    // from `folder`.
    void addShownImages(const QString& html, const QString& folder);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    explicit PageScheme(QObject* parent);
    QString hostFor(const QString& folder);
    static QString newHost();

    struct Page {
        QString host;
        QString path;
        QString query;
        QByteArray html; // or:
        QString file;
    };
    bool isShared(const QString& canonicalPath) const;

    QStringList m_shared; // canonical folders, ending with "/"
    QStringList m_sharedFiles; // canonical
    QSet<QString> m_shownImages; // canonical
    QHash<QString, QString> m_folderOfHost; // canonical folder, ending with "/"
    QHash<QString, QString> m_hostOfFolder;
    QHash<QString, QString> m_parentOfFrameHost; // the host whose page asked for the frame
    QHash<const void*, Page> m_pages;
    quint64 m_serial = 0;
};

} // namespace penwick::platform
