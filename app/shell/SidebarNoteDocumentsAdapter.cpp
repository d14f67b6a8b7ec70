/*
 * Connects the sidebar's note opening to the shared document controller's documents, looking that
 * controller up again on every call. documentOf matches a sidebar document to an open document by
 * pointer, scanning the controller's list. openUntitledDocument makes a document without
 * displaying it. One of setAsShadowDocument, setAsScratchDocument or awaitNote then gives it its
 * content and makes its window controllers, which display it.
 */
#include "shell/SidebarNoteDocumentsAdapter.h"

#include "Models/ScratchDocument.h"
#include "Models/ShadowDocument.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentController.h"

namespace penwick {

SidebarNoteDocumentsAdapter& SidebarNoteDocumentsAdapter::instance()
{
    // A function-local static, built on the first call and kept for the process's life.
    static SidebarNoteDocumentsAdapter adapter;
    return adapter;
}

TVXDocument* SidebarNoteDocumentsAdapter::documentOf(SidebarDocument* document)
{
    TVXDocumentController* controller = TVXDocumentController::sharedDocumentController();
    // A null document, or no controller, finds nothing; otherwise the first document holding this
    // exact sidebar pointer wins.
    if (!controller || !document)
        return nullptr;
    for (TVXDocument* candidate : controller->documents()) {
        if (candidate->sidebarDocument() == document)
            return candidate;
    }
    return nullptr;
}

SidebarDocument* SidebarNoteDocumentsAdapter::documentShowingNote(const QUrl& noteURL)
{
    TVXDocumentController* controller = TVXDocumentController::sharedDocumentController();
    if (!controller)
        return nullptr;
    // Both sides are encoded the same way, so equal URLs give equal strings; the first matching
    // document is returned.
    const QString wanted = noteURL.toString(QUrl::FullyEncoded);
    for (TVXDocument* document : controller->documents()) {
        if (document->canonicalURL().toString(QUrl::FullyEncoded) == wanted)
            return document->sidebarDocument();
    }
    return nullptr;
}

void SidebarNoteDocumentsAdapter::attemptedReloadOfDocument(SidebarDocument* document)
{
    TVXDocumentController* controller = TVXDocumentController::sharedDocumentController();
    TVXDocument* open = documentOf(document);
    // Nothing happens when the document is not among the controller's or no delegate is set.
    if (controller && open && controller->delegate())
        controller->delegate()->attemptedReloadOfDocument(open);
}

SidebarDocument* SidebarNoteDocumentsAdapter::openUntitledDocument(std::optional<SidebarOpenError>* error)
{
    TVXDocumentController* controller = TVXDocumentController::sharedDocumentController();
    if (!controller) {
        // Error code 0 stands for the missing controller; a null `error` gets no report.
        if (error)
            *error = SidebarOpenError { 0, QStringLiteral("There is no document controller") };
        return nullptr;
    }
    // Shown once it is the note's editor, so that its tab opens with the note's title and text.
    TVXDocument* document = controller->openUntitledDocumentAndDisplay(false);
    return document ? document->sidebarDocument() : nullptr;
}

void SidebarNoteDocumentsAdapter::setAsShadowDocument(SidebarDocument* document, const ShadowDocument& note, const QIcon& icon,
    const QUrl& url, const QString& title)
{
    // A document no longer open is passed over silently, with no window made.
    if (TVXDocument* target = documentOf(document)) {
        target->setAsShadowDocument(note, icon, url, title);
        target->makeWindowControllers();
    }
}

void SidebarNoteDocumentsAdapter::setAsScratchDocument(SidebarDocument* document, const ScratchDocument& note, const QUrl& url,
    const QString& title)
{
    if (TVXDocument* target = documentOf(document)) {
        target->setAsScratchDocument(note, url, title);
        target->makeWindowControllers();
    }
}

void SidebarNoteDocumentsAdapter::awaitNote(SidebarDocument* document, const QUrl& url, const QString& title, const QIcon& icon)
{
    if (TVXDocument* target = documentOf(document)) {
        target->awaitNote(url, title, icon);
        // Windows are made after awaitNote, so the tab opens already showing the awaited note's
        // title and icon.
        target->makeWindowControllers();
    }
}

} // namespace penwick
