/*
 * Drives document window controllers with real or recording previews. It checks how preference
 * changes, saves, folder-watch notifications, outline choices, formatted copy and command
 * validation reach the preview, the editor and the clipboard. The fixture makes a fresh temporary
 * folder per test and writes each document to disk before giving it contents and a file URL. It
 * keeps the documents alive in a vector until TearDown clears it, and TearDown also removes the
 * preference keys the tests set, so one test's GFM, outline, base URL or style choice does not
 * reach the next. Tests that watch a web preview wait through PreviewedWindow for a JavaScript
 * condition to hold.
 */
#include "PreviewedWindow.h"

#include "CorePrefs.h"
#include "TestSupport.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/text/TextView.h"
#include "platform/web/WebView.h"
#include "preview/PreviewController.h"
#include "preview/PreviewPane.h"
#include "common/Notifications.h"
#include "common/Prefs.h"
#include "shell/PreviewControllerInterface.h"
#include "shell/SidebarManagerInterface.h"
#include "shell/TVXDocumentWindowController.h"
#include "shell/TVXTextEditorViewController.h"
#include "shell/WindowPreview.h"
#include "sidebar/FolderNavigatorItem.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "Models/ScratchDocument.h"

#include <gtest/gtest.h>

#include <memory>

namespace penwick {
namespace {

using test::PreviewedWindow;
using test::waitUntil;

// Every test reads and writes this one shared defaults store, so a value set here is seen by every
// window in the process until TearDown removes it.
platform::UserDefaults& defaults()
{
    return platform::UserDefaults::standard();
}

class WindowCommands : public ::testing::Test {
protected:
    // Runs once before any test, so documents added to windows in this suite get their editors
    // from TVXTextEditorViewController.
    static void SetUpTestSuite() { TVXTextEditorViewController::installAsEditorFactory(); }

    void SetUp() override
    {
        // Each test gets its own folder, so relative names like "pic.png" resolve only against
        // files that this test wrote.
        folder = test::temporaryFolder();
        // Set before every test, so no preview in this suite renders with MathJax.
        defaults().setValue(CorePrefs::PREVIEW_ENABLE_MATHJAX, false);
    }

    void TearDown() override
    {
        // Only keys the tests themselves set are removed; the MathJax value written in SetUp is
        // not in this list and stays false.
        for (const QString& key : { CorePrefs::PREVIEW_ENABLE_GFM, CorePrefs::PREVIEW_ENABLE_OUTLINE, Prefs::DOC_BASEURL_TYPE,
                 Notifications::BASE_URL_MAP_FOR_INDIE_DOCS, Prefs::PREVIEW_STYLE_NAME })
            defaults().removeObject(key);
        // Test-body locals such as windows are destroyed before TearDown runs, so the documents
        // are freed here only after every window that showed them is gone.
        documents.clear();
    }

    // Writes text to folder/relative, then builds a document owned by the fixture and adds it to
    // the window; the returned pointer stays valid until TearDown.
    TVXDocument* open(TVXDocumentWindowController& window, const QString& relative, const QString& text)
    {
        const QString path = folder + QLatin1Char('/') + relative;
        // Makes the parent folders for relative paths such as "before/doc.md" that contain a
        // slash.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // EXPECT rather than ASSERT because ASSERT_* can only be used in functions returning void;
        // a failed open is reported and the test goes on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        auto document = std::make_unique<TVXDocument>();
        document->setContents(text); // before the URL, which makes the editor
        document->setFileURL(QUrl::fromLocalFile(path));
        window.addDocument(document.get());
        // The unique_ptr moves into the vector, so callers get a raw pointer they must not delete.
        documents.push_back(std::move(document));
        return documents.back().get();
    }

    // Writes a solid PNG of the given width and a height of 4; tests tell which file the preview
    // loaded by reading the image's naturalWidth.
    void writeImage(const QString& relative, int width)
    {
        QImage image(width, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(folder + QLatin1Char('/') + relative, "PNG"));
    }

    QString folder;
    std::vector<std::unique_ptr<TVXDocument>> documents;
};

// Both windows first show a GFM task list; turning GFM off must render each of them again, seen as
// the task-list class gone while the item's letter is still in the text.
TEST_F(WindowCommands, TheGfmSwitchRendersThePreviewOfEveryWindowAgain)
{
    defaults().setValue(CorePrefs::PREVIEW_ENABLE_GFM, true);
    PreviewedWindow first, second;
    open(*first.controller, QStringLiteral("a.md"), QStringLiteral("- [ ] task A\n"));
    open(*second.controller, QStringLiteral("b.md"), QStringLiteral("- [ ] task B\n"));
    ASSERT_TRUE(first.waitFor(QStringLiteral("!!document.querySelector('.task-list-item')")));
    ASSERT_TRUE(second.waitFor(QStringLiteral("!!document.querySelector('.task-list-item')")));

    // One preference change, with no command sent to either window, must reach both previews.
    defaults().setValue(CorePrefs::PREVIEW_ENABLE_GFM, false);
    EXPECT_TRUE(first.waitFor(QStringLiteral("!document.querySelector('.task-list-item') && document.body.textContent.includes('A')")));
    EXPECT_TRUE(second.waitFor(QStringLiteral("!document.querySelector('.task-list-item') && document.body.textContent.includes('B')")));
}

TEST_F(WindowCommands, ARelativeImageFollowsTheBaseUrlTypeWithAFullLoad)
{
    // "pic.png" beside the document is 8 wide; the one in the root folder 16.
    QDir().mkpath(folder + QStringLiteral("/sub"));
    writeImage(QStringLiteral("sub/pic.png"), 8);
    writeImage(QStringLiteral("pic.png"), 16);
    // The tree row gets the temporary folder as its root, which gives a root-folder base URL a
    // folder to resolve to.
    auto root = FolderNavigatorItem::create(folder);
    auto item = FolderNavigatorItem::create(folder + QStringLiteral("/sub/doc.md"));
    item->setRootFolder(root);

    PreviewedWindow window;
    auto* document = new TVXDocument; // given a tree row before it is added, as the sidebar opens it
    // The fixture's vector takes ownership at once, so TearDown frees the document like those made
    // by open().
    documents.emplace_back(document);
    {
        QFile file(folder + QStringLiteral("/sub/doc.md"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("![p](pic.png)\n");
    }
    document->setContents(QStringLiteral("![p](pic.png)\n"));
    document->setFileURL(QUrl::fromLocalFile(folder + QStringLiteral("/sub/doc.md")));
    document->setFileSystemItem(item);
    window.controller->addDocument(document);
    // With the default base URL type the base is the document's own folder with a trailing slash,
    // so "pic.png" means the 8-wide sub/pic.png.
    EXPECT_EQ(document->baseURL(), QUrl::fromLocalFile(folder + QStringLiteral("/sub/")));
    ASSERT_TRUE(window.waitFor(QStringLiteral("(function(){var i=document.querySelector('img');return !!i && i.complete && i.naturalWidth === 8;})()")));

    // Taken before the change so the last check proves a whole page load happened, not an in-place
    // update.
    const int loadsBefore = window.loads;
    // After this value baseURL() is the root folder, so the same relative name now means the
    // 16-wide pic.png at the top.
    defaults().setValue(Prefs::DOC_BASEURL_TYPE, 2);
    EXPECT_EQ(document->baseURL(), QUrl::fromLocalFile(folder + QLatin1Char('/')));
    EXPECT_TRUE(window.waitFor(QStringLiteral("(function(){var i=document.querySelector('img');return !!i && i.complete && i.naturalWidth === 16;})()")));
    EXPECT_GT(window.loads, loadsBefore) << "a new base needs a whole page";
}

TEST_F(WindowCommands, AfterSaveAsIntoAnotherFolderRelativeImagesResolveThereAtOnce)
{
    // "pic.png" is 8 wide beside the document, 16 in the folder it is saved into.
    QDir().mkpath(folder + QStringLiteral("/before"));
    QDir().mkpath(folder + QStringLiteral("/after"));
    writeImage(QStringLiteral("before/pic.png"), 8);
    writeImage(QStringLiteral("after/pic.png"), 16);
    PreviewedWindow window;
    // The document starts in "before", where "pic.png" is 8 wide.
    TVXDocument* document = open(*window.controller, QStringLiteral("before/doc.md"), QStringLiteral("![p](pic.png)\n"));
    ASSERT_TRUE(window.waitFor(QStringLiteral("(function(){var i=document.querySelector('img');return !!i && i.complete && i.naturalWidth === 8;})()")));

    const QUrl moved = QUrl::fromLocalFile(folder + QStringLiteral("/after/doc.md"));
    platform::Document::MaybeError error;
    // Saves as the document's file type, or its default type when it has none.
    ASSERT_TRUE(document->saveToURL(moved, document->fileType().isEmpty() ? document->defaultType() : document->fileType(),
        platform::SaveOperation::SaveAs, &error));
    ASSERT_EQ(document->fileURL(), moved);
    // The base follows the new file URL as soon as the save returns.
    EXPECT_EQ(document->baseURL(), QUrl::fromLocalFile(folder + QStringLiteral("/after/")));
    // The image must change from 8 to 16 wide with no further edit to the text.
    EXPECT_TRUE(window.waitFor(QStringLiteral("(function(){var i=document.querySelector('img');return !!i && i.complete && i.naturalWidth === 16;})()")))
        << "the preview still resolves against the old folder";
}

// A watch posted for an unrelated path must leave the preview alone; one posted for the document's
// root folder must reload the page.
TEST_F(WindowCommands, AFolderWatchReloadsOnlyForTheDocumentsOwnRoot)
{
    auto root = FolderNavigatorItem::create(folder);
    auto item = FolderNavigatorItem::create(folder + QStringLiteral("/doc.md"));
    item->setRootFolder(root);
    PreviewedWindow window;
    TVXDocument* document = open(*window.controller, QStringLiteral("doc.md"), QStringLiteral("# Watched\n"));
    document->setFileSystemItem(item);
    ASSERT_TRUE(window.waitFor(QStringLiteral("document.body.textContent.includes('Watched')")));
    // Waits until the preview is idle, so a load or render still in flight is not taken for a
    // reload caused by the notification.
    ASSERT_TRUE(waitUntil([&] { return !window.pane->webView()->isLoadPending() && !window.pane->controller()->hasPendingRender(); }));
    // The marker lives only in the current page's JavaScript state, so it is undefined again once
    // a new page loads.
    window.eval(QStringLiteral("window.marker = 1"));

    // A path that is not the root of the document's tree row.
    platform::NotificationCenter::defaultCenter().post(Notifications::FOLDER_WATCH, nullptr,
        { { Notifications::FOLDER_WATCH_PAYLOAD, QStringLiteral("/somewhere/else") } });
    // Right after the post the marker is still 1 and no load is pending, so this notification
    // started no reload.
    EXPECT_EQ(window.eval(QStringLiteral("window.marker")).toInt(), 1);
    EXPECT_FALSE(window.pane->webView()->isLoadPending());

    platform::NotificationCenter::defaultCenter().post(Notifications::FOLDER_WATCH, nullptr,
        { { Notifications::FOLDER_WATCH_PAYLOAD, folder } });
    // The marker gone and the heading back means a new page was loaded and rendered.
    EXPECT_TRUE(window.waitFor(QStringLiteral("window.marker === undefined && document.body.textContent.includes('Watched')")));
}

// Records what the window asks of the preview.
struct AnchorPreview : PreviewControllerInterface {
    void forceClean() override {}
    void renderUsingTextView(platform::TextView*, const QUrl&, const QUrl&) override {}
    void setOverriddenStylePath(const std::optional<QString>&) override {}
    void closeTextView(platform::TextView*) override {}
    // Every other preview call is ignored; anchors are kept in the order the window sends them.
    void navigateToAnchor(const QString& anchor) override { anchors.append(anchor); }
    QStringList anchors;
};

TEST_F(WindowCommands, AnEditorOutlineChoiceMovesThePreviewOnlyWhenTheHeadingHasAnId)
{
    AnchorPreview preview;
    TVXDocumentWindowController window;
    window.setPreviewController(&preview);
    TVXDocument* document = open(window, QStringLiteral("doc.md"), QStringLiteral("# Intro\n\n### Setup\n"));
    platform::TextView* view = document->editorViewController()->getEditorTextView();
    ASSERT_EQ(view->string(), QStringLiteral("# Intro\n\n### Setup\n"));
    // The heading starts at offset 9 with zero length: "# Intro\n" is 8 characters and the blank
    // line adds 1.
    const OutlineRange setup(QStringLiteral("### Setup"), platform::TextRange(9, 9));

    // With the outline preference at its default, the editor selects the heading's range and the
    // preview is sent the anchor "setup" for "### Setup".
    window.didSelectEditorOutlineRange(setup);
    EXPECT_EQ(view->selectedRange(), platform::TextRange(9, 9));
    EXPECT_EQ(preview.anchors, QStringList { QStringLiteral("setup") });

    // With the outline preference off, the editor still moves to the heading but no anchor is
    // sent, so the list keeps its single entry.
    defaults().setValue(CorePrefs::PREVIEW_ENABLE_OUTLINE, false);
    view->setSelectedRange(platform::TextRange(0, 0));
    window.didSelectEditorOutlineRange(setup);
    EXPECT_EQ(view->selectedRange(), platform::TextRange(9, 9));
    EXPECT_EQ(preview.anchors.size(), 1);

    // A preview outline link scrolls the editor without selecting, and moves the preview.
    view->setSelectedRange(platform::TextRange(0, 0));
    // The preview-side choice carries its own anchor; the editor's selection stays at 0,0 while
    // "intro" is still forwarded to the preview.
    window.didSelectPreviewOutline(QStringLiteral("intro"), OutlineRange(QStringLiteral("# Intro"), platform::TextRange(0, 7)));
    EXPECT_EQ(view->selectedRange(), platform::TextRange(0, 0));
    EXPECT_EQ(preview.anchors.last(), QStringLiteral("intro"));
}

TEST_F(WindowCommands, AFormattedCopyPutsOnlyHtmlWithThePreferredStyle)
{
    const QString style = folder + QStringLiteral("/style.css");
    {
        QFile file(style);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("strong { color: #123456; }\n");
    }
    TVXDocumentWindowController window;
    open(window, QStringLiteral("doc.md"), QStringLiteral("Some **bold** text\n"));
    int copiedCount = 0;
    // Copying finishes asynchronously; the count tells each copy's end apart from the one before.
    QObject::connect(&window, &TVXDocumentWindowController::formattedCopyFinished, [&] { ++copiedCount; });

    // The style preference holds a file path here rather than a style name.
    defaults().setValue(Prefs::PREVIEW_STYLE_NAME, style);
    window.copyAllTextAsFormattedText();
    // Waits up to 60000 ms for the first finished signal.
    ASSERT_TRUE(waitUntil([&] { return copiedCount == 1; }, 60000));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // Exactly one format: no plain-text alternative is put on the clipboard beside the HTML.
    EXPECT_EQ(data->formats(), QStringList { QStringLiteral("text/html") });
    const QString html = QString::fromUtf8(data->data(QStringLiteral("text/html")));
    EXPECT_TRUE(html.contains(QStringLiteral("bold"))) << html.toStdString();
    // The colour from style.css shows the style's rules went into the copied HTML.
    EXPECT_TRUE(html.contains(QStringLiteral("#123456"))) << html.toStdString();

    // A style file that is gone: the copy is made with no style.
    defaults().setValue(Prefs::PREVIEW_STYLE_NAME, folder + QStringLiteral("/missing.css"));
    window.copyAllTextAsFormattedText();
    // Waits for the second signal, so the check reads this copy and not the first one.
    ASSERT_TRUE(waitUntil([&] { return copiedCount == 2; }, 60000));
    const QString plain = QString::fromUtf8(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/html")));
    EXPECT_TRUE(plain.contains(QStringLiteral("bold")));
    // The copy still carries the text but not the colour, so a missing style file gives an
    // unstyled copy rather than a failure.
    EXPECT_FALSE(plain.contains(QStringLiteral("#123456")));
}

// Stands for the sidebar: its roots and whether it has the focus.
struct StateSidebar : SidebarManagerInterface {
    void addAsARootFolder(const QString&) override {}
    bool isQuickOpenDocument(TVXDocument*) override { return false; }
    void turnOffNavigatorReload() override {}
    void turnOnNavigatorReload() override {}
    // Only roots and focus carry state; the test changes them directly between checks.
    QStringList rootFolderPaths() const override { return roots; }
    void focusRootFolder(const QString&) override {}
    void saveSession(const QList<TVXDocument*>&, const QVariantMap&) override {}
    void revealDocument(TVXDocument*) override {}
    void addDocumentToFavorites(TVXDocument*) override {}
    bool isFocused() const override { return focused; }
    QStringList roots;
    bool focused = false;
};

TEST_F(WindowCommands, CommandsAreEnabledByTheWindowsState)
{
    using Command = TVXDocumentWindowController::Command;
    StateSidebar sidebar;
    TVXDocumentWindowController window;
    window.setSidebarManager(&sidebar);

    // No documents.
    EXPECT_FALSE(window.validateCommand(Command::OpenQuickly));
    EXPECT_FALSE(window.validateCommand(Command::JumpToEditor));
    // With no documents and the sidebar unfocused, JumpToSidebar and Other are the only enabled
    // commands among those checked.
    EXPECT_TRUE(window.validateCommand(Command::JumpToSidebar));
    EXPECT_FALSE(window.validateCommand(Command::SaveMiniDocumentToFile));
    EXPECT_FALSE(window.validateCommand(Command::GotoNextDoc));
    EXPECT_FALSE(window.validateCommand(Command::CopySelectedTextAsFormattedText));
    EXPECT_TRUE(window.validateCommand(Command::Other));

    // One file: jumping to the editor, no tab cycling, no note to save, nothing selected.
    sidebar.roots = { folder };
    // The sidebar now has the focus, which disables JumpToSidebar even with a document open.
    sidebar.focused = true;
    TVXDocument* file = open(window, QStringLiteral("a.md"), QStringLiteral("alpha beta\n"));
    EXPECT_TRUE(window.validateCommand(Command::OpenQuickly));
    EXPECT_TRUE(window.validateCommand(Command::JumpToEditor));
    EXPECT_FALSE(window.validateCommand(Command::JumpToSidebar));
    QString title;
    // A file-backed document has no note to save, and the title out-parameter is left empty.
    EXPECT_FALSE(window.validateCommand(Command::SaveMiniDocumentToFile, &title));
    EXPECT_TRUE(title.isEmpty());
    // One document gives nothing to move to, in either direction or in stack order.
    for (Command tabs : { Command::GotoNextDoc, Command::GotoPrevDoc, Command::GotoNextDocInStack, Command::GotoPrevDocInStack })
        EXPECT_FALSE(window.validateCommand(tabs));
    // Selecting the first five characters, "alpha", enables copying the selection as formatted
    // text.
    file->editorViewController()->getEditorTextView()->setSelectedRange(platform::TextRange(0, 5));
    EXPECT_TRUE(window.validateCommand(Command::CopySelectedTextAsFormattedText));

    // A scratch note and a shadow note as the current document: two tabs, the note's title.
    TVXDocument* note = open(window, QStringLiteral("note.md"), QStringLiteral("note\n"));
    // Clearing the file URL and setting a pseudo URL makes this document a note; the URL's scheme
    // chooses between the scratch and shadow titles.
    note->setFileURL(QUrl());
    note->setPseudoURL(QUrl(QStringLiteral("pwscratch://0f3c?title=Note")));
    // Two documents now, so moving to the next one is enabled.
    EXPECT_TRUE(window.validateCommand(Command::GotoNextDoc));
    EXPECT_TRUE(window.validateCommand(Command::SaveMiniDocumentToFile, &title));
    EXPECT_EQ(title, QStringLiteral("Save Scratch to File..."));
    note->setPseudoURL(QUrl(QStringLiteral("pwshadow://0f3c?title=Note")));
    EXPECT_TRUE(window.validateCommand(Command::SaveMiniDocumentToFile, &title));
    EXPECT_EQ(title, QStringLiteral("Save Shadow to File..."));
    // Titles as notes get them: every new scratch note's has spaces.
    for (const char* noteTitle : { "Untitled - 12/12/26 13:02", "b.md", "50% #1 [draft]?" }) {
        ScratchDocument scratch;
        scratch.setId(QStringLiteral("0f3c"));
        scratch.setTitle(QString::fromUtf8(noteTitle));
        // The URL comes from ScratchDocument itself, so its scheme and encoding match what real
        // notes carry.
        note->setPseudoURL(*scratch.makePathURLAndTitle().first);
        // Cleared so the check proves that this call wrote the title.
        title.clear();
        EXPECT_TRUE(window.validateCommand(Command::SaveMiniDocumentToFile, &title)) << noteTitle;
        EXPECT_EQ(title, QStringLiteral("Save Scratch to File...")) << noteTitle;
    }
    // The note is the current document and has no selection, so copying the selection is disabled
    // again.
    EXPECT_FALSE(window.validateCommand(Command::CopySelectedTextAsFormattedText));
}

} // namespace
} // namespace penwick
