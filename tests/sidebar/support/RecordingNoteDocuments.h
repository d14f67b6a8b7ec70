/*
 * Stands in for the shell that opens notes: the constructor registers it as the current
 * SidebarNoteDocuments and the destructor clears that registration, so it has to outlive every
 * call made through it. It owns each RecordingDocument it creates in documents, and
 * documentShowingNote finds one again by matching its canonical URL. Each setAs call and awaitNote
 * stores the URL on the document's pseudo field and appends a "kind|id|title" line to became,
 * where awaitNote puts the URL's host in the id slot. attemptedReloadOfDocument only appends the
 * document to broughtForward, and failUntitled makes opening an untitled document fail.
 */
#pragma once

#include "../folders_section/FoldersFixture.h"
#include "Models/ScratchDocument.h"
#include "Models/ShadowDocument.h"
#include "sidebar/SidebarNoteDocuments.h"

#include <memory>
#include <vector>

namespace penwick::test {

// The shell's side of opening notes: keeps the documents it made as tabs would, writes down
// each note a document became ("kind|id|title") and each document brought forward.
class RecordingNoteDocuments : public SidebarNoteDocuments {
public:
    RecordingNoteDocuments() { SidebarNoteDocuments::setCurrent(this); }
    ~RecordingNoteDocuments() override { SidebarNoteDocuments::setCurrent(nullptr); }

    // Owns every document handed out, so the raw pointers returned stay valid until this object is
    // destroyed.
    std::vector<std::unique_ptr<RecordingDocument>> documents;
    QStringList became;
    QList<SidebarDocument*> broughtForward;
    bool failUntitled = false;

    SidebarDocument* documentShowingNote(const QUrl& noteURL) override
    {
        for (const auto& document : documents) {
            const auto url = document->canonicalURL();
            // Both sides are compared as fully encoded strings; a document without a canonical URL
            // never matches.
            if (url && url->toString(QUrl::FullyEncoded) == noteURL.toString(QUrl::FullyEncoded))
                return document.get();
        }
        return nullptr;
    }
    void attemptedReloadOfDocument(SidebarDocument* document) override { broughtForward << document; }
    SidebarDocument* openUntitledDocument(std::optional<SidebarOpenError>* error) override
    {
        // When failing, the code writes through error without checking it, so the caller must pass
        // a non-null pointer.
        if (failUntitled) {
            *error = SidebarOpenError { 1, QStringLiteral("No untitled document") };
            return nullptr;
        }
        // A new untitled document starts with an empty URL; the note it becomes is set later
        // through one of the calls below.
        documents.push_back(std::make_unique<RecordingDocument>(QUrl {}));
        return documents.back().get();
    }
    void setAsShadowDocument(SidebarDocument* document, const ShadowDocument& note, const QIcon&, const QUrl& url, const QString& title) override
    {
        // The cast holds only for documents made by openUntitledDocument here, which are all
        // RecordingDocument.
        static_cast<RecordingDocument*>(document)->pseudo = url;
        became << QStringLiteral("shadow|") + note.id() + QLatin1Char('|') + title;
    }
    void setAsScratchDocument(SidebarDocument* document, const ScratchDocument& note, const QUrl& url, const QString& title) override
    {
        static_cast<RecordingDocument*>(document)->pseudo = url;
        became << QStringLiteral("scratch|") + note.id() + QLatin1Char('|') + title;
    }
    void awaitNote(SidebarDocument* document, const QUrl& url, const QString& title, const QIcon&) override
    {
        static_cast<RecordingDocument*>(document)->pseudo = url;
        // There is no note object yet, so the URL's host is recorded in place of an id.
        became << QStringLiteral("awaited|") + url.host() + QLatin1Char('|') + title;
    }
};

} // namespace penwick::test
