#pragma once

#include "shell/TVXDocument.h"
#include "shell/TVXDocumentController.h"
#include "TestSupport.h"

#include <QUrl>

#include <functional>

namespace penwick::test {

// Opens the file through the controller, as the open command does; the document (null when
// it could not be opened). The completion runs before the call returns for a local file.
inline TVXDocument* openDocument(TVXDocumentController& controller, const QString& path, bool display)
{
    TVXDocument* opened = nullptr;
    controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), display,
        TVXDocumentController::Completion([&](TVXDocument* document, bool, const std::optional<platform::DocumentError>&) { opened = document; }));
    return opened;
}

// Runs the event loop until no write of the document is under way on a worker thread (a save
// that followed one under way included): its result is taken as in the program.
inline bool waitForWrites(platform::Document& document)
{
    return waitUntil([&] { return !document.isWritingInBackground(); }, 120000);
}

// A save and the write it started, to their end: whether the document's changes are on disk
// (written at once, or by the write it started).
inline bool saveToTheEnd(platform::Document& document, const std::function<bool()>& save)
{
    if (save())
        return true;
    if (!document.isWritingInBackground())
        return false;
    return waitForWrites(document) && !document.isDocumentEdited() && document.saveProblem().isEmpty();
}

// The Save command as the menu sends it (a sender), or the timer's save (none), to its end.
inline bool saveToTheEnd(platform::Document& document, QObject* sender)
{
    return saveToTheEnd(document, [&] { return document.saveDocument(sender); });
}

// Save As, to its end.
inline bool saveAsToTheEnd(platform::Document& document)
{
    return saveToTheEnd(document, [&] { return document.saveDocumentAs(); });
}

// A firing of the save timer, and every write it started (files and drafts), to their end.
inline void fireSaveTimerToTheEnd(TVXDocumentController& controller)
{
    controller.fireSaveTimer();
    for (TVXDocument* document : controller.documents()) {
        waitForWrites(*document);
        waitUntil([&] { return !document->isDraftWriteRunning(); }, 120000);
    }
}

} // namespace penwick::test
