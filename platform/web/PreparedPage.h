#pragma once

#include "platform/web/HtmlChunks.h"
#include "platform/web/PageScheme.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace penwick::platform {

// Everything a page load of WebView is made of that grows with the page: its body split into
// pieces and sealed, its file: addresses made the origin's, the script that hands the body to
// the page, and the files it shows. Building it reads nothing but its arguments, so that a long
// page is put together on a worker and the window's thread only hands it to the engine.
struct PreparedPage {
    // `html` loaded with `baseUrl` under `origin` (PageScheme::originOf of `folder`); with
    // `bodyInPlace` the body is served in the page, not written by it.
    static PreparedPage build(const QString& html, const QUrl& baseUrl, const QString& origin, const QString& folder, bool bodyInPlace = false);

    // The page as served: the page policy first, the body's writer in the body's place.
    QByteArray page;
    // The source of the script run where the page is created, that holds the body for the
    // writer; nothing when the page is served whole.
    std::optional<QString> bodyScript;
    // The body as given, and its pieces (nothing when it cannot be split safely).
    QString body;
    std::optional<TopLevelPieces> pieces;
    // What the page's body nodes should be, piece by piece, as BodyUpdate's adopt() takes it.
    QString pieceShapes;
    // The local files the page's markup shows (PageScheme::shownFilesIn).
    PageScheme::ShownFiles shownFiles;

    // The files `page` (loaded with `baseUrl` under the origin of `folder`) shows, looked up into
    // `shown`, and the page as the engine is given it: its missing pictures shown as one
    // (PageScheme::withMissingPictures). For a load and for every body given since.
    static QString withShownFiles(const QString& page, const QUrl& baseUrl, const QString& folder, PageScheme::ShownFiles& shown);
    // The name of the script that holds the body.
    static QString bodyScriptName();
};

} // namespace penwick::platform
