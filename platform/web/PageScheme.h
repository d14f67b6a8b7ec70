#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <functional>

namespace penwick::platform {

// Where the program's web views get their pages: "pwpage://<origin>/<absolute path>" stands
// for that file, where the names that the path shares with the origin's folder are left
// empty ("pwpage://<origin>////pic.png" for /home/me/notes/pic.png shown from /home/me/notes/):
// a page does not learn where its folder lies. Every folder a page is shown for gets an origin of its own, which is served
// that folder (hidden entries aside) and the shared folders (the program's resources, the
// system's script libraries, style folders), and nothing else; file: addresses do not load
// in these pages at all. So a page may show and run what its own folder holds and no other local
// file (LocalFileGuard and StyleSheetServer keep its scripts from reading even those). Pages
// given as text are served from memory under their folder. Every HTML document it serves carries
// the page policy (PagePolicy.h).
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
    // Pages name the shared folders and files by addresses of their own, "/~penwick/d<n>/…" and
    // "/~penwick/f<n>/<file name>", never by where they lie (the person's name is in that path,
    // and the program's install path in the other): withPageAddresses() names them so.
    // `html` with its file: addresses (in src and href attributes and CSS url()) turned into
    // addresses of `origin`, which serves what lies in its folder or a shared one, and the src
    // and href attributes that name a shared folder's file or a shared file (by a path or a file:
    // address) naming it by its own address; with no origin (no page loaded yet) they stay.
    // Any thread.
    static QString withPageAddresses(const QString& html, const QString& origin);
    // The file URL a page address stands for; other addresses unchanged.
    static QUrl toFileUrl(const QUrl& url);
    static bool isPageUrl(const QUrl& url);
    // The address `url` has when the engine asks for it as an image and the page's origin does
    // not serve it: an origin of its own, one for each page origin, that serves images only, those
    // that origin's pages show (see servedImage). The request filter alone gives addresses this form.
    static QUrl imageAddress(const QUrl& url);
    static bool isImageAddress(const QUrl& url);
    // The address `url` has when the engine asks for it as a video or sound: an origin of its own,
    // one for each page origin, that serves what that origin's pages show as media. The engine
    // hands no script the samples or frames of media from another origin, in any frame.
    static QUrl mediaAddress(const QUrl& url);
    static bool isMediaAddress(const QUrl& url);
    // Whether `file` is a video or a sound (by its name).
    static bool isMediaFile(const QString& file);
    // The address `url` (of a page's frame) has when it is served from an origin of its own, of
    // the same folder: no page reads another's document, so none reads a local HTML page by
    // showing it in a frame. The request filter alone gives addresses this form. `url` itself
    // when the scheme does not know its origin.
    QUrl frameAddress(const QUrl& url);
    // The content type a file is served with.
    static QByteArray contentTypeOf(const QString& file);

    // What a page of `host` may be served at `path` (an absolute path): the file to read, or
    // "" when nothing is served. Pages held in memory are not files and are not looked up here.
    // `forImage`: for the engine's request of an image, which it makes again only when the markup
    // that names it changes, and so may be told that a file missing when it was noted still is.
    QString servedFile(const QString& host, const QString& path, bool forImage = false) const;
    // What an image request of a page of `host` may be served at `path` beyond that: an image
    // file that the markup of that origin's pages shows (see addShownFiles), as a document may
    // show one from a folder beside its own, hidden entries aside; "" for none. A page learns
    // nothing of the images another folder's document shows.
    QString servedImage(const QString& host, const QString& path) const;
    // What a media request of a page of `host` is served at `path`: a video or sound that the
    // markup of that origin's pages shows (hidden entries aside); "" for none.
    QString servedMedia(const QString& host, const QString& path) const;
    // What a request from a page of `initiator` for `url` is served from a folder: servedFile
    // when the page's origin is the address's own (another origin may not even show what a
    // folder holds) or the file is shared; "" otherwise.
    QString servedFileTo(const QUrl& initiator, const QUrl& url) const;
    // Notes the local files that the markup of `html`, a page of the origin of `folder`, shows
    // or links: images, video, audio and their sources, text tracks, style sheets (linked, or
    // imported by a style element). Relative addresses are taken from `folder`. `host` names
    // the origin when the page is of another one than the folder's (a page of no folder that
    // shows a document's markup).
    void addShownFiles(const QString& html, const QString& folder, const QString& host = QString());
    // The same in two steps: the files that `html` shows, read from the markup alone (so on
    // any thread), then noted for the origin of `folder`. A page may show one file many times
    // (an image in every row of a table): each is looked up on the disk once.
    struct ShownFiles {
        QStringList paths; // as noted, each once
        QList<QUrl> pageAddresses; // addresses of the program's own pages, looked up when noted
        // What each local path named (cleaned) is, as looked up with the markup: the file it
        // stands for when a regular file is there, "" when none is. The engine's requests for
        // those files are answered from it, with no look-up on the window's thread.
        QHash<QString, QString> files;
    };
    static ShownFiles shownFilesIn(const QString& html, const QString& folder);
    // `html` (a page of the origin of `folder`, with no base of its own) with every picture whose
    // file `files` (of that markup) found missing showing the program's picture of a missing
    // one, by its local path (withPageAddresses() names it for the page); that picture is noted in
    // `files` when shown. A picture with a srcset or an event handler of its own stays. Any thread.
    static QString withMissingPictures(const QString& html, const QString& folder, ShownFiles& files);
    void addShownFiles(const QString& folder, const ShownFiles& files);
    // How many shown files have been looked up on the disk (their links followed), by any
    // thread, and by the calling thread alone.
    static quint64 shownFileLookups();
    static quint64 shownFileLookupsOnThisThread();
    // How many requested files the calling thread has looked up on the disk: those the markup
    // last noted for their origin do not count, as they are not looked up again.
    static quint64 requestLookupsOnThisThread();
    // Notes the style sheets that the sheet `sheet` (a file), served to a page of `host`,
    // imports.
    void addImportsOf(const QString& host, const QString& sheet, const QByteArray& text);
    // Whether `file` (canonical) is shown or linked by the markup of the pages of `host` (or, for
    // a frame's origin, of the page around it), or is shared.
    bool isShownTo(const QString& host, const QString& file) const;

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    explicit PageScheme(QObject* parent);
    QString hostFor(const QString& folder);
    // The path of the real absolute path `real` in the addresses of `host`'s pages, where the
    // names of the folder of `host` stay empty; and back (a plain absolute path stays as it
    // is; "" for a path no page of `host` has).
    QString pagePathOf(const QString& host, const QString& real) const;
    QString realPath(const QString& host, const QString& path) const;
    // The folder of `host` as its first page named it (before links were resolved).
    QString namedFolderOf(const QString& host) const;
    static QString newHost();

    struct Page {
        QString host;
        QString path;
        QString query;
        QByteArray html; // or:
        QString file;
    };
    bool isShared(const QString& canonicalPath) const;
    // The regular file `cleaned` (an absolute, cleaned path) stands for for pages of `host`, or ""
    // for none: as last noted with the markup of its pages when it names it, else from the disk.
    QString fileAt(const QString& host, const QString& cleaned, bool trustMissing) const;
    void addShown(const QString& host, const QUrl& base, const QString& address);
    void addShown(const QString& host, const QUrl& address);
    // The address `address`, written in a page of `base`, stands for.
    static QUrl shownAddress(const QUrl& base, const QString& address);
    // The path a local file shown is noted by.
    static QString shownPath(const QUrl& fileUrl);
    static QString shownPathOf(const QString& cleanedPath);
    void noteShown(const QString& host, const QString& html, const QUrl& base);
    static ShownFiles shownFilesAt(const QString& html, const QUrl& base);
    void noteShownFiles(const QString& host, const ShownFiles& files);
    // Hands `found` the address of each file the markup of `html` (a page of `base`) shows.
    static void shownIn(const QString& html, const QUrl& base, const std::function<void(const QUrl&)>& found);
    // Notes what an HTML file served to `host` shows (a frame's page, a page shown from a file).
    void addShownInFile(const QString& host, const QString& file);
    // Answers with an HTML document (given, or read from `file`), the page policy first in it.
    static void replyWithHtml(QWebEngineUrlRequestJob* job, const QByteArray& html, bool prepared = false);
    static void replyWithPage(QWebEngineUrlRequestJob* job, const QString& file);

    QStringList m_shared; // canonical folders, ending with "/"
    QStringList m_sharedFiles; // canonical
    // What the shared folders and files were named when added (folders ending with "/"), by
    // the index of their canonical path.
    QList<QPair<QString, qsizetype>> m_sharedFolderNames;
    QList<QPair<QString, qsizetype>> m_sharedFileNames;
    // Publishes what the shared things are named by and their addresses, for withPageAddresses().
    void publishSharedAddresses() const;
    QHash<QString, QSet<QString>> m_shown; // by origin host: canonical files its markup shows
    // By origin host: the local files its markup named when last noted (ShownFiles::files).
    QHash<QString, QHash<QString, QString>> m_noted;
    QHash<QString, QString> m_folderOfHost; // canonical folder, ending with "/"
    QHash<QString, QString> m_hostOfFolder;
    QHash<QString, QString> m_namedFolderOfHost; // as first named, ending with "/"
    QHash<QString, QString> m_parentOfFrameHost; // the host whose page asked for the frame
    QHash<const void*, Page> m_pages;
    quint64 m_serial = 0;
};

} // namespace penwick::platform
