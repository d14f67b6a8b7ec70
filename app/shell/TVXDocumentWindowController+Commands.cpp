/*
 * Implements the document window's preview refresh hooks, the checks that enable its commands, and
 * the editor commands: Open Quickly, saving a scratch or shadow note to a file, Markdown
 * formatting, and copying editor text as formatted HTML. A formatted copy first turns the selected
 * or whole text into HTML with the Markdown formatter. It then reads the preview style sheet and
 * builds the page on a worker thread, and writes the clipboard back on the GUI thread. A
 * generation counter keeps only the newest copy. validateCommand answers menu checks and also
 * guards saveMiniDocumentToFile before it acts.
 */
#include "shell/TVXDocumentWindowController.h"

#include "Extensions/TextViewAdditions.h"
#include "Extensions/WordFormatMenuItem.h"
#include "HTML/HTMLFormatter.h"
#include "Services/MarkdownFormatter.h"
#include "platform/HeldFiles.h"
#include "platform/text/TextView.h"
#include "preferences/PreviewPreferencesSynchronizer.h"
#include "common/MiniDocumentType.h"
#include "shell/PreviewControllerInterface.h"
#include "shell/SidebarManagerInterface.h"
#include "shell/WindowPreviewRefresh.h"
#include "sidebar/FolderNavigatorItem.h"
#include "tools/TVXQuickOpenWindowController.h"

#include <QApplication>
#include <QMainWindow>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QStringDecoder>
#include <QThreadPool>

namespace penwick {

namespace {

// A list of Markdown texts as HTML: each one's front-matter table, then its body.
QString markdownTextsAsHTML(const QStringList& texts)
{
    QString html;
    for (const QString& text : texts) {
        // Each text is split into a front-matter table and a Markdown body. Both are appended in
        // that order, and consecutive texts are joined with no separator.
        const JekyllTableResult rendered = MarkdownFormatter::formatRawContentWithJekyllTable(text);
        html += rendered.frontMatterTable + rendered.markdown;
    }
    return html;
}

} // namespace

// Called from the worker in copyAsFormattedText, so it uses only its argument. An empty string
// comes back when there is no path, the file is held, it cannot be opened, or it fails to decode.
QString TVXDocumentWindowController::readStyleSheet(const std::optional<QString>& path)
{
    if (!path || platform::HeldFiles::isHeld(*path))
        return {};
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // The encoding is taken from the data, such as a byte-order mark, and falls back to UTF-8 when
    // none is recognised.
    auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    QString text = decoder(bytes);
    // A decoding error gives an empty style sheet rather than partly decoded text.
    return decoder.hasError() ? QString() : text;
}

std::optional<QString> TVXDocumentWindowController::currentPreviewStylePath() const
{
    std::optional<QString> path;
    if (m_document && m_document->hasEditorViewController())
        path = m_document->editorViewController()->overriddenPreviewStylePath();
    // An editor's overridden style wins; otherwise the preference's preferred path is used, which
    // may itself be empty.
    return path ? path : PreviewPreferencesSynchronizer::sharedInstance().getPreferredStylePath();
}

void TVXDocumentWindowController::startPreviewRefresh()
{
    // Assigning replaces, and so destroys, any refresh object made earlier.
    m_previewRefresh = std::make_unique<WindowPreviewRefresh>(this);
}

// --- Preview refresh ---

void TVXDocumentWindowController::rerenderCurrentDocument()
{
    // Does nothing unless a document, a preview and an editor are all present.
    if (!m_document || !m_preview || !m_document->hasEditorViewController())
        return;
    m_preview->renderUsingTextView(m_document->editorViewController()->getEditorTextView(), m_document->baseURL(),
        m_document->canonicalURL());
}

void TVXDocumentWindowController::baseURLSettingsChanged()
{
    if (!m_document)
        return;
    // The base URL is recomputed first so that the rerender below gets the new one.
    updateBaseURLForDocument(m_document);
    if (m_preview) {
        m_preview->setForceLoadInsteadOfInject(true);
        m_preview->rerenderWithNewBaseUrl(m_document->baseURL(), m_document->canonicalURL());
    }
}

void TVXDocumentWindowController::handleFolderWatchNotification(const QString& rootPath)
{
    if (!m_document || !m_preview)
        return;
    const auto item = m_document->fileSystemItem();
    const auto root = item ? item->rootFolder() : nullptr;
    // Only a notification for the root folder holding the current document's item rerenders. A
    // document with no item or no root folder ignores every notification.
    if (!root || root->fullPath() != rootPath)
        return;
    m_preview->setForceLoadInsteadOfInject(true);
    m_preview->rerenderWithNewBaseUrl(m_document->baseURL(), m_document->canonicalURL());
}

// --- Commands ---

bool TVXDocumentWindowController::validateCommand(Command command, QString* title) const
{
    // title is an optional out-parameter, written only for SaveMiniDocumentToFile. Any case not
    // listed enables the command.
    switch (command) {
    case Command::OpenQuickly:
        return m_sidebar && !m_sidebar->rootFolderPaths().isEmpty();
    case Command::JumpToEditor: {
        platform::TextView* view = getActiveEditorTextView();
        // Enabled when documents exist and the active editor does not already have focus; having
        // no active editor also counts as not focused.
        return !m_documents.isEmpty() && !(view && view->hasFocus());
    }
    case Command::JumpToSidebar:
        return !(m_sidebar && m_sidebar->isFocused()) && isSidebarShown();
    case Command::SaveMiniDocumentToFile: {
        // The kind comes from the pseudo URL; a document that is not a mini document gives
        // nullopt, which disables the command and leaves the title untouched.
        const auto kind = m_document ? miniDocumentTypeOfURL(m_document->pseudoURL()) : std::nullopt;
        if (title && kind)
            *title = *kind == MiniDocumentType::Scratch ? tr("Save Scratch to File...") : tr("Save Shadow to File...");
        return kind.has_value();
    }
    case Command::GotoNextDoc:
    case Command::GotoPrevDoc:
    case Command::GotoNextDocInStack:
    case Command::GotoPrevDocInStack:
        // Moving between documents needs at least two of them.
        return m_documents.size() > 1;
    case Command::CopySelectedTextAsFormattedText: {
        platform::TextView* view = getActiveEditorTextView();
        return view && !view->selectedRange().isEmpty();
    }
    case Command::Other:
        return true;
    }
    return true;
}

void TVXDocumentWindowController::saveMiniDocumentToFile()
{
    // Passing this check also means m_document is set, because without a document the kind is
    // nullopt.
    if (!validateCommand(Command::SaveMiniDocumentToFile))
        return;
    // The panel's save, not the document's routing (which sends a note's save to its record).
    m_document->saveDocumentAs();
    m_document->setIsQuickOpen(false);
}

TVXQuickOpenWindowController* TVXDocumentWindowController::quickOpenWindowController() const
{
    return m_quickOpen;
}

void TVXDocumentWindowController::openQuickly()
{
    if (!m_sidebar)
        return;
    const QStringList roots = m_sidebar->rootFolderPaths();
    // The window is made once. Later calls only refresh its scopes with the current root folders.
    if (!m_quickOpen) {
        m_quickOpen = new TVXQuickOpenWindowController(roots, m_window);
        m_quickOpen->setDelegate(this);
    } else {
        m_quickOpen->updateScopes(roots);
    }
    m_quickOpen->showWindowWithParentWindowLocation(TVXQuickOpenWindowController::parentWindowLocation(m_window));
}

void TVXDocumentWindowController::pathDidSelectForQuickOpen(const QString& path)
{
    if (m_sidebar)
        m_sidebar->revealPath(path);
}

void TVXDocumentWindowController::markdownFormat(WordFormatMenuItem* item)
{
    platform::TextView* view = getActiveEditorTextView();
    if (!item || !view)
        return;
    // Breaking coalescing keeps the decoration as its own undo step, apart from the typing before
    // it.
    view->breakUndoCoalescing();
    item->decorateTextView(view);
}

void TVXDocumentWindowController::copySelectedTextAsFormattedText()
{
    platform::TextView* view = getActiveEditorTextView();
    if (!m_document || !view)
        return;
    // An empty selection list copies an empty HTML string rather than returning early.
    const QStringList texts = PWAdditions::selectedTexts(*view);
    copyAsFormattedText(texts.isEmpty() ? QString() : markdownTextsAsHTML(texts));
}

void TVXDocumentWindowController::copyAllTextAsFormattedText()
{
    platform::TextView* view = getActiveEditorTextView();
    if (!m_document || !view)
        return;
    copyAsFormattedText(markdownTextsAsHTML({ view->string() }));
}

void TVXDocumentWindowController::copyAsFormattedText(const QString& html)
{
    const std::optional<QString> stylePath = currentPreviewStylePath();
    // Reading the style and converting run on a worker; the clipboard is written back here,
    // on the GUI thread, where it lives.
    QPointer<TVXDocumentWindowController> self(this);
    // Each call raises the counter and the task keeps its own value. Example: copies 1 and 2 are
    // started. If copy 1 finishes after 2 has started, 1 ≠ 2 and its result is dropped.
    const quint64 generation = ++m_copyGeneration;
    QThreadPool::globalInstance()->start([self, html, stylePath, generation] {
        // Reading the style sheet and formatting happen here, on the worker thread.
        const QString page = HTMLFormatter::formatForCopyPaste(html, readStyleSheet(stylePath)).toHtml();
        // With qApp as context, the block runs on the GUI thread even if the controller is gone.
        // In that case self is null, the generation check is skipped, the clipboard is still
        // written and no signal is sent.
        QMetaObject::invokeMethod(
            qApp,
            [self, page, generation] {
                // A later copy wins over an earlier one that finished after it.
                if (self && generation != self->m_copyGeneration)
                    return;
                auto* data = new QMimeData;
                data->setData(QStringLiteral("text/html"), page.toUtf8());
                // The clipboard takes ownership of the QMimeData.
                QGuiApplication::clipboard()->setMimeData(data);
                if (self)
                    emit self->formattedCopyFinished();
            },
            Qt::QueuedConnection);
    });
}

} // namespace penwick
