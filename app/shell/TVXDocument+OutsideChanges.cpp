// Files changed by other programs (reloaded when nothing was typed), the text copied as HTML,
// and the document's menu validation.
#include "shell/TVXDocument.h"

#include "platform/FileNames.h"

#include "Extensions/TextViewAdditions.h"
#include "platform/document/FileWatch.h"
#include "platform/text/TextView.h"
#include "Services/MarkdownFormatter.h"
#include "common/AppLogger.h"
#include "shell/EditorViewControllerInterface.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

namespace penwick {

// --- Outside changes ---

void TVXDocument::presentedItemDidChange()
{
    if (fileURL().isEmpty())
        return;
    if (isFileDeleted()) {
        // Put back at its path (restored from the trash, say): the document has its file again,
        // and what is there now counts as an outside change.
        if (!platform::pathExists(fileURL().toLocalFile()))
            return;
        setFileDeleted(false);
    }
    if (!platform::pathExists(fileURL().toLocalFile())) {
        // Renamed or removed, typed into or not: the document follows the file or counts it as
        // gone. Not at once: a program that saves by renaming the old file aside and writing a
        // new one leaves the path empty for a moment, and that is a change, not a move.
        // Nothing is logged: the file is followed or counted as gone, both ordinary states.
        if (!m_settleScheduled) {
            m_settleScheduled = true;
            QPointer<TVXDocument> self(this);
            QTimer::singleShot(kMissingFileSettleMs, this, [self] {
                if (!self)
                    return;
                self->m_settleScheduled = false;
                self->settleMissingFile(self->fileSeenMovedTo());
                if (!self->isFileDeleted())
                    self->presentedItemDidChange();
            });
        }
        return;
    }
    // An outside change never replaces unsaved work; the next timed save asks instead.
    if (isDocumentEdited() || m_isInMiddleOfRevert)
        return;
    // A write of our own under way: looked at once it is done.
    if (isWritingInBackground())
        return;
    if (m_revertScheduled)
        return;
    if (m_changeCheckRunning) {
        // The bytes being compared may be older than this change: compared again after.
        m_changeCheckAgain = true;
        return;
    }
    m_changeCheckRunning = true;
    QPointer<TVXDocument> self(this);
    // The bytes of a long file written in the same clock tick as our own last write (the
    // watch's report of that write) are compared on a worker thread.
    checkFileChangedOnDisk([self](bool changed) {
        if (!self)
            return;
        self->m_changeCheckRunning = false;
        if (!changed) {
            if (std::exchange(self->m_changeCheckAgain, false))
                self->presentedItemDidChange();
            return;
        }
        self->m_changeCheckAgain = false;
        if (self->m_revertScheduled)
            return;
        self->m_revertScheduled = true;
        QMetaObject::invokeMethod(self, [self] {
            if (self)
                self->revertAfterOutsideChange();
        }, Qt::QueuedConnection);
    });
}

namespace {

// Where the caret is, as a line and a column: the text around it may change in a reload.
struct CaretPlace {
    qsizetype line = 0;
    qsizetype column = 0;
};

CaretPlace caretPlace(const platform::TextView& view)
{
    const QString text = view.string();
    const qsizetype at = std::clamp<qsizetype>(view.selectedRange().location, 0, text.size());
    const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), at - 1) + 1;
    return { text.left(at).count(QLatin1Char('\n')), at - lineStart };
}

// The same line and column, as far as the new text has them.
void placeCaret(platform::TextView& view, const CaretPlace& place)
{
    const QString text = view.string();
    qsizetype start = 0;
    for (qsizetype line = 0; line < place.line; ++line) {
        const qsizetype next = text.indexOf(QLatin1Char('\n'), start);
        if (next < 0)
            break;
        start = next + 1;
    }
    qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    if (end < 0)
        end = text.size();
    view.setSelectedRange({ std::min(start + place.column, end), 0 });
}

} // namespace

void TVXDocument::reloadEditorKeepingTheCaret()
{
    auto* editor = editorViewController();
    if (!editor)
        return;
    platform::TextView* view = editor->getEditorTextView();
    const std::optional<CaretPlace> place = view ? std::optional<CaretPlace>(caretPlace(*view)) : std::nullopt;
    editor->loadDocument();
    if (!view || !place)
        return;
    if (view->isLoadingSlices()) {
        // A long text is still going in: the caret goes back once all of it is there.
        QObject::connect(view, &platform::TextView::loadDidFinish, view,
            [view, place] { placeCaret(*view, *place); }, Qt::SingleShotConnection);
        return;
    }
    placeCaret(*view, *place);
}

void TVXDocument::revertAfterOutsideChange()
{
    m_revertScheduled = false;
    if (fileURL().isEmpty() || fileType().isEmpty())
        return;
    // Checked again here: a keystroke since the change was noticed must not be overwritten.
    if (isDocumentEdited() || m_isInMiddleOfRevert)
        return;
    m_isInMiddleOfRevert = true;
    MaybeError error;
    if (platform::Document::revertToContentsOfURL(fileURL(), fileType(), &error)) {
        reloadEditorKeepingTheCaret();
    } else {
        appLog().error(QStringLiteral("Error reverting file contents"));
    }
    m_isInMiddleOfRevert = false;
}

bool TVXDocument::revertToContentsOfURL(const QUrl& url, const QString& type, MaybeError* error)
{
    if (!platform::Document::revertToContentsOfURL(url, type, error))
        return false;
    reloadEditorKeepingTheCaret();
    return true;
}

QString TVXDocument::fileSeenMovedTo() const
{
    return m_fileWatch ? m_fileWatch->movedTo() : QString();
}

bool TVXDocument::isWatchingFile() const
{
    return m_fileWatch && m_fileWatch->isWatchingFile();
}

// --- HTML ---

QString TVXDocument::htmlOfMarkdownTexts(const QStringList& texts)
{
    QString html;
    for (const QString& text : texts) {
        const JekyllTableResult result = MarkdownFormatter::formatRawContentWithJekyllTable(text);
        html += result.frontMatterTable;
        html += result.markdown;
    }
    return html;
}

QString TVXDocument::getAllTextAsHTML()
{
    auto* editor = editorViewController();
    platform::TextView* view = editor ? editor->getEditorTextView() : nullptr;
    if (!view)
        return QString();
    return htmlOfMarkdownTexts({ view->string() });
}

QString TVXDocument::getSelectedTextsAsHTML()
{
    auto* editor = editorViewController();
    platform::TextView* view = editor ? editor->getEditorTextView() : nullptr;
    if (!view)
        return QString();
    const QStringList texts = PWAdditions::selectedTexts(*view);
    return texts.isEmpty() ? QString() : htmlOfMarkdownTexts(texts);
}

void TVXDocument::copyTextsAsHTML(const QStringList& texts)
{
    // Formatted off the GUI thread; the clipboard is written back on it.
    QPointer<TVXDocument> self(this);
    QThreadPool::globalInstance()->start([self, texts] {
        const QString html = texts.isEmpty() ? QString() : htmlOfMarkdownTexts(texts);
        QMetaObject::invokeMethod(qApp, [self, html] {
            QApplication::clipboard()->setText(html);
            if (self)
                emit self->htmlCopied(html);
        }, Qt::QueuedConnection);
    });
}

void TVXDocument::copyHTMLToClipboard()
{
    auto* editor = editorViewController();
    platform::TextView* view = editor ? editor->getEditorTextView() : nullptr;
    copyTextsAsHTML(view ? QStringList { view->string() } : QStringList());
}

void TVXDocument::copySelectedTextAsHTML()
{
    auto* editor = editorViewController();
    platform::TextView* view = editor ? editor->getEditorTextView() : nullptr;
    copyTextsAsHTML(view ? PWAdditions::selectedTexts(*view) : QStringList());
}

// --- Menu validation ---

QString TVXDocument::saveMenuTitle() const
{
    return !m_pseudoURL.isEmpty() || !fileURL().isEmpty() ? QStringLiteral("Save") : QStringLiteral("Save...");
}

bool TVXDocument::canCopySelectedTextAsHTML()
{
    auto* editor = editorViewController();
    platform::TextView* view = editor ? editor->getEditorTextView() : nullptr;
    if (!view)
        return false;
    const auto ranges = view->selectedRanges();
    return !ranges.isEmpty() && ranges.first().length > 0;
}

bool TVXDocument::validateMenuItem(QAction* item)
{
    if (!item)
        return false;
    if (item->objectName() == QLatin1String("saveDocument"))
        item->setText(saveMenuTitle());
    else if (item->objectName() == QLatin1String("copySelectedTextAsHTML"))
        item->setEnabled(canCopySelectedTextAsHTML());
    return item->isEnabled();
}

} // namespace penwick
