#pragma once

#include "platform/web/HtmlChunks.h"

#include <QString>

#include <optional>

namespace penwick::platform {

// Where the content of the body element of a whole document lies: from `start` to `end`;
// nothing when the text is a fragment.
struct BodySpan {
    qsizetype start = 0;
    qsizetype end = 0;
};
std::optional<BodySpan> bodySpan(const QString& html);

// The body a page is known to hold: the top-level pieces last sent, and those together, as
// given (before their file: addresses were made the page's).
struct KnownBody {
    TopLevelPieces pieces;
    QString html;
};

// The script that brings a page's body from what it is known to hold to a new body: only the
// top-level pieces that changed, when both bodies split safely (see splitTopLevelHtml), the
// whole body otherwise. Building it reads nothing but its arguments, so it runs on any thread.
struct BodyUpdate {
    // `page` is a whole page (its body's content goes in) or a fragment; file: addresses in
    // it become addresses of `origin` (none: they stay). Pieces are kept apart in the page by
    // comments holding `marker`. `known` is the body the page holds at `generation`; the
    // update gives the next generation.
    static BodyUpdate build(const QString& page, const QString& origin, const QString& marker, const std::optional<KnownBody>& known,
        quint64 generation);

    // For the program's world: puts the body in (its result: whether it could).
    QString script;
    // Whether the script patches the pieces known: the page refuses it when it lost track of them.
    bool patched = false;
    // The body the page holds once the script ran; nothing when it is not split into pieces.
    std::optional<KnownBody> known;

    // The program's world's body updater, defined by every update script (and by adopt()).
    static QString updater();
    // For the page's world, run after the update: hands the elements the update added to the
    // page's scripts in window.__penwickUpdatedNodes.
    static QString updatedNodesScript();

    // The whole page `page` with the body that an update to `body` (a whole page or a
    // fragment) puts in, in place of its own.
    static QString withBody(const QString& page, const QString& body);
};

} // namespace penwick::platform
