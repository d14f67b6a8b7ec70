// HTML export, PDF of the rendered preview and printing, through the document window's commands
// and the document's print jobs, read back with poppler's tools.
#include "FileSizeLimit.h"
#include "LoopbackHttpServer.h"
#include "PdfInspection.h"
#include "PlainEditorViewController.h"
#include "RecordingDialogs.h"

#include "HTML/HTMLFormatter.h"
#include "Services/MarkdownFormatter.h"
#include "PageScripts.h"
#include "TestSupport.h"
#include "platform/UserDefaults.h"
#include "platform/web/WebView.h"
#include "preview/PreviewController.h"
#include "preview/PreviewPane.h"
#include "shell/AnimatedSplitView.h"
#include "shell/PreviewControllerInterface.h"
#include "common/Prefs.h"
#include "shell/TVXDocumentWindowController.h"
#include "shell/TVXWindowSplitViewController.h"
#include "shell/WindowPreview.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPageSize>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <memory>
#include <optional>

using namespace penwick;

namespace {

// Reads the whole file and decodes it as UTF-8; a file that cannot be opened reads as an empty
// string, so a missing export fails the later comparisons rather than this call.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The ASSERT here ends only this helper when the file cannot be opened, not the calling test.
// QFile's WriteOnly mode truncates, so an existing file is replaced by `bytes`.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The window's preview as the exports see it: only its document view counts.
struct ViewOnlyPreview : PreviewControllerInterface {
    // Every rendering hook does nothing, so the base fixture's exports never render through this
    // preview; documentView hands back `view`, which the fixture leaves null.
    void forceClean() override {}
    void renderUsingTextView(platform::TextView*, const QUrl&, const QUrl&) override {}
    void setOverriddenStylePath(const std::optional<QString>&) override {}
    void closeTextView(platform::TextView*) override {}
    QWidget* documentView() const override { return view; }
    QWidget* view = nullptr;
};

// Stores the four PDF-export margins in the standard user defaults, which both printing and PDF
// export read; the tests compare them with PDF coordinates in points. The argument order is top,
// left, right, bottom, so setMargins(100, 50, 40, 80) expects the text to start 50 points from the
// left edge. TearDown removes these keys again.
void setMargins(int top, int left, int right, int bottom)
{
    auto& defaults = platform::UserDefaults::standard();
    defaults.setValue(Prefs::PDF_EXPORT_TOP_MARGINS, top);
    defaults.setValue(Prefs::PDF_EXPORT_LEFT_MARGINS, left);
    defaults.setValue(Prefs::PDF_EXPORT_RIGHT_MARGINS, right);
    defaults.setValue(Prefs::PDF_EXPORT_BOTTOM_MARGINS, bottom);
}

class ExportTest : public ::testing::Test {
protected:
    // The view-only preview is set before any document is added, so every export in a derived
    // fixture sees it unless that fixture replaces it.
    void SetUp() override
    {
        folder = test::temporaryFolder();
        controller.setPreviewController(&preview);
    }
    // Removes every preference a test here may set, so the next test starts from the defaults;
    // PdfExport removes its MathJax and Prism keys itself before calling this.
    void TearDown() override
    {
        for (const QString& key : { Prefs::PDF_EXPORT_TOP_MARGINS, Prefs::PDF_EXPORT_LEFT_MARGINS, Prefs::PDF_EXPORT_RIGHT_MARGINS,
                 Prefs::PDF_EXPORT_BOTTOM_MARGINS, Prefs::PREVIEW_STYLE_NAME, Prefs::PREVIEW_PARSE_JEKYLL })
            platform::UserDefaults::standard().removeObject(key);
    }

    // Builds a document with `text` as its contents and adds it to the window controller; an empty
    // `path` leaves it without a file URL, which is how the untitled cases are made. The contents
    // are set before the editor loads the document, so the editor shows `text`. The document is
    // held by `owned`, not by the window.
    TVXDocument* open(const QString& path, const QString& text)
    {
        auto* document = new TVXDocument;
        owned.append(document);
        if (!path.isEmpty())
            document->setFileURL(QUrl::fromLocalFile(path));
        document->setContents(text);
        document->editorViewController()->loadDocument(); // the file's editor may exist already
        controller.addDocument(document);
        return document;
    }
    test::PlainEditorViewController* editor(TVXDocument* document) const { return test::plainEditor(*document); }

    // Deletes the documents it holds when destroyed. It is declared before `controller`, and
    // members are destroyed in reverse order, so the window controller is gone before the
    // documents are deleted.
    struct Owned {
        ~Owned() { qDeleteAll(documents); }
        void append(TVXDocument* d) { documents.append(d); }
        QList<TVXDocument*> documents;
    };
    QString folder;
    Owned owned; // documents outlive the window, as they belong to the document controller
    test::PlainEditorFactoryScope factory;
    // Declared before `controller`, so its constructor has already made it the current dialogs
    // when the window controller is built, and every panel and alert lands in its lists.
    test::RecordingDialogs dialogs;
    ViewOnlyPreview preview;
    TVXDocumentWindowController controller;
};

// --- Panels ---

TEST_F(ExportTest, PanelsTakeFolderAndNameFromTheFileAndNothingFromAnUntitledDocument)
{
    // The file name has two dots; the expected panel name "my notes.final" shows that only the
    // last suffix is taken off.
    TVXDocument* titled = open(folder + QStringLiteral("/my notes.final.md"), QStringLiteral("# Notes\n"));
    TVXDocument* untitled = open(QString(), QStringLiteral("# Untitled\n"));
    TVXDocument::ExportAccessory accessory { QStringLiteral("Include styles"), true };
    bool called = false;
    struct Expected {
        QString prompt, suffix, filter, directory, name;
    };
    // The save panels are cleared on each pass, so indexes 0 to 2 always hold this document's
    // three panels in the order the commands ran.
    for (TVXDocument* document : { titled, untitled }) {
        dialogs.savePanels.clear();
        // No save-panel answer is queued, so RecordingDialogs returns no path for each of these
        // three panels and every command is cancelled.
        document->exportAudioFile();
        document->exportToHTMLWithAccessoryView(&accessory, [&](const QString&, const QUrl&) { called = true; });
        document->exportToPDFFromView(nullptr, [&] { called = true; });
        ASSERT_EQ(dialogs.savePanels.size(), 3);
        const bool hasFile = document == titled;
        // Audio and HTML panels open in the document's folder when it has a file; the PDF panel
        // has no folder set in either case.
        const Expected expected[] = {
            { "Export Audio", "aiff", "AIFF audio (*.aiff)", hasFile ? folder : QString(), hasFile ? "my notes.final" : "" },
            { "Export HTML", "html", "HTML page (*.html)", hasFile ? folder : QString(), hasFile ? "my notes.final" : "" },
            { "Export PDF", "pdf", "PDF document (*.pdf)", QString(), hasFile ? "my notes.final" : "" },
        };
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(expected[i].prompt.toStdString() + (hasFile ? " titled" : " untitled"));
            const platform::SavePanelOptions& panel = dialogs.savePanels[i];
            EXPECT_EQ(panel.prompt, expected[i].prompt);
            EXPECT_EQ(panel.title, expected[i].prompt);
            EXPECT_EQ(panel.defaultSuffix, expected[i].suffix);
            EXPECT_EQ(panel.nameFilters, QStringList { expected[i].filter });
            EXPECT_EQ(panel.directory, expected[i].directory);
            EXPECT_EQ(panel.nameFieldStringValue, expected[i].name);
        }
        // Only the HTML panel carries the accessory, with the title and the checked state given in
        // `accessory`; the audio panel has none.
        EXPECT_EQ(dialogs.savePanels[1].accessoryCheckBoxTitle, "Include styles");
        EXPECT_TRUE(dialogs.savePanels[1].accessoryCheckBoxState);
        EXPECT_TRUE(dialogs.savePanels[0].accessoryCheckBoxTitle.isEmpty());
        // Cancelled: no handler, no print job.
        EXPECT_EQ(document->previewView(), nullptr);
    }
    // Lets any work on the global thread pool finish and queued events run, so a handler that had
    // been scheduled would have set `called` before it is checked.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// --- HTML ---

class HtmlExport : public ExportTest {
protected:
    // Runs the window's command with the panel answering `path` and leaving the check box at
    // `includeStyles`; waits for the file or the alert.
    void exportHTML(const QString& path, bool includeStyles)
    {
        // Queues one panel answer and one check-box state; runSavePanel applies the check-box
        // state to the options before it hands back the path.
        dialogs.savePanelAnswers.push_back(path);
        dialogs.checkBoxAnswers.push_back(includeStyles);
        // The alert count before the command, so a new alert can be told apart from ones earlier
        // cases left.
        const qsizetype alerts = dialogs.alerts.size();
        controller.exportHTML();
        // Either ending counts: the file appearing means the export wrote, a new alert means it
        // failed.
        ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(path) || dialogs.alerts.size() > alerts; }));
        // Any work still on the global thread pool finishes before the caller reads the file.
        QThreadPool::globalInstance()->waitForDone();
    }
};

TEST_F(HtmlExport, PagesWithAndWithoutStylesAreTitledByTheFileAndCarryNoFrontMatterTable)
{
    const QString css = QStringLiteral("body { color: #123456; }\n");
    writeFile(folder + QStringLiteral("/mine.css"), css.toUtf8());
    const QString text = QStringLiteral("---\ntitle: Front matter title\n---\n# Heading one\n\nSome *text* & more.\n");
    TVXDocument* document = open(folder + QStringLiteral("/My Notes.md"), text);
    editor(document)->overriddenPreviewStyle = folder + QStringLiteral("/mine.css");
    // The body is formatted here on its own from the same text, so the exported pages can be
    // compared byte for byte with what HTMLFormatter builds from it.
    const QString body = MarkdownFormatter::formatRawContent(std::optional<QString>(text));
    ASSERT_TRUE(body.contains(QStringLiteral("Heading one")));

    const QString plainPath = folder + QStringLiteral("/out dir/plain page.html");
    // The target folder has a space in its name and must exist before the export writes into it.
    QDir().mkpath(folder + QStringLiteral("/out dir"));
    exportHTML(plainPath, false);
    const QString plain = readFile(plainPath);
    // The page title is the file name without its suffix, "My Notes", and not the front matter's
    // title.
    EXPECT_EQ(plain.toStdString(), HTMLFormatter::formatForExportWithoutCSS(body, QStringLiteral("My Notes")).toStdString());
    EXPECT_FALSE(plain.contains(QStringLiteral("#123456")));

    const QString styledPath = folder + QStringLiteral("/out dir/styled page.html");
    exportHTML(styledPath, true);
    const QString styled = readFile(styledPath);
    EXPECT_EQ(styled.toStdString(), HTMLFormatter::formatForExport(body, css, QStringLiteral("My Notes")).toStdString());
    EXPECT_TRUE(styled.contains(QStringLiteral("#123456")));

    for (const QString& page : { plain, styled }) {
        EXPECT_TRUE(page.contains(QStringLiteral("<title>My Notes</title>")));
        EXPECT_FALSE(page.contains(QStringLiteral("jekyll-table")));
        EXPECT_FALSE(page.contains(QStringLiteral("Front matter title")));
    }
    // The check box keeps its state from one export to the next.
    ASSERT_EQ(dialogs.savePanels.size(), 2);
    EXPECT_EQ(dialogs.savePanels[0].accessoryCheckBoxTitle, "Include styles");
    // The first export left the check box off, and the second panel opens with that state rather
    // than the accessory's own.
    EXPECT_FALSE(dialogs.savePanels[1].accessoryCheckBoxState) << "the first export left it off";
    EXPECT_TRUE(dialogs.alerts.isEmpty());

    // With front matter not parsed out, it stays text of the page, still without a table.
    platform::UserDefaults::standard().setValue(Prefs::PREVIEW_PARSE_JEKYLL, false);
    const QString unparsedPath = folder + QStringLiteral("/unparsed.html");
    exportHTML(unparsedPath, false);
    EXPECT_FALSE(readFile(unparsedPath).contains(QStringLiteral("jekyll-table")));
}

TEST_F(HtmlExport, WithoutADocumentStyleThePreferredPreviewStyleIsUsed)
{
    const QString css = QStringLiteral("h1 { color: #abcdef; }");
    writeFile(folder + QStringLiteral("/preferred.css"), css.toUtf8());
    // The preference holds the full path of a style sheet; with no overridden style on the editor,
    // its CSS is what the styled export carries.
    platform::UserDefaults::standard().setValue(Prefs::PREVIEW_STYLE_NAME, folder + QStringLiteral("/preferred.css"));
    const QString text = QStringLiteral("# Title\n");
    open(folder + QStringLiteral("/doc.md"), text);
    const QString path = folder + QStringLiteral("/doc.html");
    exportHTML(path, true);
    EXPECT_EQ(readFile(path).toStdString(),
        HTMLFormatter::formatForExport(MarkdownFormatter::formatRawContent(std::optional<QString>(text)), css, QStringLiteral("doc"))
            .toStdString());
}

TEST_F(HtmlExport, AFailedWriteShowsTheAlertAndLeavesNoPartialFile)
{
    // About 4000 bytes of text, so the page is well over the 512-byte limit of the second case.
    open(folder + QStringLiteral("/doc.md"), QStringLiteral("# A heading\n\n") + QString(4000, QLatin1Char('x')) + QLatin1Char('\n'));
    // A regular file named "plain" makes "plain/out.html" impossible to create, as its parent is
    // not a folder.
    writeFile(folder + QStringLiteral("/plain"), "a file where a folder should be");
    QDir().mkpath(folder + QStringLiteral("/limited"));

    struct Case {
        const char* name;
        QString path;
        rlim_t sizeLimit; // 0: none
    };
    const Case cases[] = {
        { "under a regular file", folder + QStringLiteral("/plain/out.html"), 0 },
        { "file-size limit", folder + QStringLiteral("/limited/out.html"), 512 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = dialogs.alerts.size();
        {
            // The limit lives only in this block: it is in force while exportHTML runs and ends
            // before the alert and the files are checked.
            std::optional<test::FileSizeLimit> limit;
            if (c.sizeLimit) {
                ASSERT_TRUE(limit.emplace(c.sizeLimit).isActive());
            }
            exportHTML(c.path, false);
        }
        ASSERT_EQ(dialogs.alerts.size(), before + 1);
        const platform::AlertSpec& alert = dialogs.alerts.last();
        EXPECT_EQ(alert.messageText, "The HTML page could not be exported.");
        EXPECT_TRUE(alert.informativeText.contains(c.path)) << alert.informativeText.toStdString();
        // A failed export leaves nothing at the target path.
        EXPECT_FALSE(QFile::exists(c.path));
    }
    // Checks the limited folder as a whole, so a temporary file written beside the target would
    // fail the test too.
    EXPECT_TRUE(QDir(folder + QStringLiteral("/limited")).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "no temporary file left";
}

// --- Printing the editor ---

class Printing : public ExportTest {
protected:
    // A long text of wrapped paragraphs, over several pages.
    static QString longText()
    {
        // "Firstword" is found nowhere else in the text, so the first word of the PDF can be
        // identified by it.
        QString text = QStringLiteral("Firstword of the printed text.\n\n");
        // 120 paragraphs, each wrapping over more than one line, which fill the three or more
        // pages the test asks for.
        for (int i = 0; i < 120; ++i)
            text += QStringLiteral("Paragraph %1 says a good deal more than fits on one line of the page, so that it wraps "
                                   "at the right margin and shows where that margin is.\n")
                        .arg(i);
        return text;
    }
};

TEST_F(Printing, APrintOfTheEditorToAPdfPrinterHasTheSettingsPageAndMargins)
{
    TVXDocument* document = open(folder + QStringLiteral("/printed.md"), longText());
    struct Margins {
        int top, left, right, bottom;
    };
    // Each margin set prints to its own file, named by its left margin: "printed 50.pdf" and
    // "printed 144.pdf".
    for (const Margins m : { Margins { 100, 50, 40, 80 }, Margins { 36, 144, 72, 30 } }) {
        SCOPED_TRACE(testing::Message() << "margins " << m.top << " " << m.left << " " << m.right << " " << m.bottom);
        setMargins(m.top, m.left, m.right, m.bottom);
        const QString path = folder + QStringLiteral("/printed %1.pdf").arg(m.left);
        std::optional<bool> printed;
        // The callback records the outcome; `printed` stays empty until it runs, which is what the
        // wait below watches for.
        document->printDocumentWithSettings({ path }, false, [&](TVXDocument* d, bool ok) {
            EXPECT_EQ(d, document);
            printed = ok;
        }, {});
        ASSERT_TRUE(test::waitUntil([&] { return printed.has_value(); }));
        EXPECT_TRUE(*printed);

        const test::PdfInfo info = test::pdfInfo(path);
        ASSERT_TRUE(info.ok);
        // The PDF's page size in points must match the document's print info, so the print uses
        // the document's page settings.
        const QSizeF page = document->printInfo().fullRect(QPageLayout::Point).size();
        EXPECT_NEAR(info.pageSize.width(), page.width(), 0.5);
        EXPECT_NEAR(info.pageSize.height(), page.height(), 0.5);
        EXPECT_GE(info.pages, 3);
        const QList<test::PdfWord> words = test::pdfWords(path);
        ASSERT_FALSE(words.isEmpty());
        EXPECT_EQ(words.first().text, "Firstword");
        // The first word starts at the top left corner of the margins.
        EXPECT_NEAR(words.first().xMin, m.left, 1.0);
        EXPECT_GE(words.first().yMin, m.top - 0.5);
        EXPECT_LT(words.first().yMin, m.top + 6);
        // Nothing outside the margins; lines wrap close to the right one and pages end close to the bottom one.
        const test::WordBounds bounds = test::wordBounds(words);
        EXPECT_GE(bounds.left, m.left - 0.5);
        EXPECT_GE(bounds.top, m.top - 0.5);
        EXPECT_LE(bounds.right, info.pageSize.width() - m.right + 0.5);
        // Lines wrap close to the right margin: on a page W points wide with right margin 40, the
        // rightmost word ends between W - 100 and W - 39.5.
        EXPECT_GT(bounds.right, info.pageSize.width() - m.right - 60);
        EXPECT_LE(bounds.bottom, info.pageSize.height() - m.bottom + 0.5);
        // Pages fill to within 40 points of the bottom margin before the text moves on.
        EXPECT_GT(bounds.bottom, info.pageSize.height() - m.bottom - 40);
    }
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

TEST_F(Printing, TheMenuPrintGoesThroughThePrintPanel)
{
    TVXDocument* document = open(folder + QStringLiteral("/menu.md"), QStringLiteral("Printed from the menu.\n"));
    setMargins(90, 90, 90, 90);

    // Cancelled: nothing printed, nothing said.
    dialogs.printPanelAnswers.push_back(false);
    document->printDocument();
    ASSERT_EQ(dialogs.printPanels.size(), 1);

    // With a path set, RecordingDialogs turns the accepted print into a PDF file at that path.
    dialogs.printToFile = folder + QStringLiteral("/menu.pdf");
    dialogs.printPanelAnswers.push_back(true);
    document->printDocument();
    ASSERT_EQ(dialogs.printPanels.size(), 2);
    // The PDF is read straight after printDocument returns, with no wait in between.
    const QList<test::PdfWord> words = test::pdfWords(dialogs.printToFile);
    ASSERT_FALSE(words.isEmpty());
    EXPECT_EQ(words.first().text, "Printed");
    EXPECT_NEAR(words.first().xMin, 90, 1.0);
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    // Only the printed PDF is in the folder: the cancelled print wrote nothing and the document
    // itself was never saved.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList { "menu.pdf" });
}

TEST_F(Printing, AnUnwritablePrintTargetIsReported)
{
    TVXDocument* document = open(folder + QStringLiteral("/x.md"), QStringLiteral("Text\n"));
    // "plain" is a file, so "plain/x.pdf" cannot be created and the print must fail.
    writeFile(folder + QStringLiteral("/plain"), "file");
    std::optional<bool> printed;
    document->printDocumentWithSettings({ folder + QStringLiteral("/plain/x.pdf") }, false,
        [&](TVXDocument*, bool ok) { printed = ok; }, {});
    ASSERT_TRUE(test::waitUntil([&] { return printed.has_value(); }));
    EXPECT_FALSE(*printed);
    // The failure is shown as one alert naming the target path, and the callback gets false.
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_TRUE(dialogs.alerts[0].informativeText.contains(folder + QStringLiteral("/plain/x.pdf")));
}

// --- PDF of the rendered preview ---

class PdfExport : public ExportTest {
protected:
    // Builds a shown window with a three-part split view whose third part is a real preview pane,
    // and enables MathJax and Prism so the rendered page has typeset math and highlighted code.
    // The split view must be visible before awakeFromNib runs. The window preview then replaces
    // the base fixture's view-only preview, so PDF exports go through the pane.
    void SetUp() override
    {
        ExportTest::SetUp();
        platform::UserDefaults::standard().setValue(Prefs::PREVIEW_ENABLE_MATHJAX, true);
        platform::UserDefaults::standard().setValue(Prefs::PREVIEW_ENABLE_PRISM, true);
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        split = new AnimatedSplitView(Qt::Horizontal, window.get());
        split->setGeometry(0, 0, 1200, 800);
        split->addWidget(new QWidget(split));
        split->addWidget(new QWidget(split));
        pane = new PreviewPane(split);
        split->addWidget(pane);
        // The preview pane starts 700 points wide beside a 500-point part, with the first part
        // collapsed.
        split->setSizes({ 0, 500, 700 });
        layout = std::make_unique<TVXWindowSplitViewController>();
        layout->setWindowSplitView(split);
        layout->setParentWindow(window.get());
        window->show();
        ASSERT_TRUE(test::waitUntil([&] { return split->isVisible(); }));
        layout->awakeFromNib();
        // The pane's controller asks the layout for its current pane state through this function
        // each time it needs it.
        pane->controller()->setSplitView(layout.get(), [this] { return layout->currentPreviewPaneState(); });
        // The window's own preview: the export waits for the pane's renderings through it.
        windowPreview = std::make_unique<WindowPreview>(pane->controller());
        controller.setPreviewController(windowPreview.get());
        controller.setSplitViewController(layout.get());
    }
    void TearDown() override
    {
        platform::UserDefaults::standard().removeObject(Prefs::PREVIEW_ENABLE_MATHJAX);
        platform::UserDefaults::standard().removeObject(Prefs::PREVIEW_ENABLE_PRISM);
        ExportTest::TearDown();
    }

    QVariant eval(const QString& script) { return test::evaluate(pane->webView(), script); }

    // A document with a heading, a table, highlighted code and a formula, rendered in the pane.
    TVXDocument* renderDocument()
    {
        // A heading, a table, a code block and a formula, so the PDF is checked for text from each
        // kind of content.
        const QString text = QStringLiteral("# Exported heading\n\n"
                                            "| Name | Value |\n|------|-------|\n| Cell alpha | Cell beta |\n\n"
                                            "```javascript\nconst answer = 42;\n```\n\n"
                                            "$$E = mc^2$$\n");
        TVXDocument* document = open(folder + QStringLiteral("/rendered.md"), text);
        pane->controller()->renderUsingTextView(editor(document)->getEditorTextView(), QUrl::fromLocalFile(folder + QLatin1Char('/')),
            document->fileURL());
        // Both waits must pass before the export starts, so the PDF is printed from a page where
        // Prism and MathJax have already run.
        EXPECT_TRUE(test::waitForScript(pane->webView(), QStringLiteral("document.querySelector('code .token') !== null")))
            << "Prism highlighted the code";
        EXPECT_TRUE(test::waitForScript(pane->webView(),
            QStringLiteral("document.querySelector('.MathJax, .MathJax_Display, .MathJax_SVG') !== null")))
            << "MathJax typeset the formula";
        return document;
    }

    // The window's command with the panel answering `path` (none: cancelled); waits for the end.
    void exportPDF(TVXDocument* document, const std::optional<QString>& path)
    {
        // No path makes RecordingDialogs return nothing, so the export is cancelled; the wait runs
        // only when a path is given, and previewView going back to null marks the export's end.
        dialogs.savePanelAnswers.push_back(path);
        controller.exportPDF();
        if (path) {
            ASSERT_TRUE(test::waitUntil([&] { return document->previewView() == nullptr; }, 60000));
        }
    }

    std::unique_ptr<QWidget> window;
    AnimatedSplitView* split = nullptr;
    PreviewPane* pane = nullptr;
    std::unique_ptr<WindowPreview> windowPreview;
    std::unique_ptr<TVXWindowSplitViewController> layout;
};

TEST_F(PdfExport, ThePdfHoldsThePageWithTheSettingsPageAndMarginsAndThePaneIsPutBack)
{
    TVXDocument* document = renderDocument();
    struct Run {
        int paneBefore;
        int top, left, right, bottom;
    };
    std::optional<test::PdfWord> previousHeading;
    std::optional<Run> previousRun;
    // The first run starts with the pane shown (1), the second with it hidden (0); each must be
    // left as it was.
    for (const Run run : { Run { 1, 36, 36, 36, 36 }, Run { 0, 108, 144, 100, 90 } }) {
        SCOPED_TRACE(testing::Message() << "pane " << run.paneBefore << ", left margin " << run.left);
        layout->setPreviewState(run.paneBefore, false);
        ASSERT_EQ(layout->currentPreviewPaneState(), run.paneBefore);
        setMargins(run.top, run.left, run.right, run.bottom);
        const QString path = folder + QStringLiteral("/exported %1.pdf").arg(run.left);
        exportPDF(document, path);
        EXPECT_EQ(layout->currentPreviewPaneState(), run.paneBefore) << "the pane is as it was";

        const test::PdfInfo info = test::pdfInfo(path);
        ASSERT_TRUE(info.ok);
        const QSizeF page = document->printInfo().fullRect(QPageLayout::Point).size();
        EXPECT_NEAR(info.pageSize.width(), page.width(), 0.5);
        EXPECT_NEAR(info.pageSize.height(), page.height(), 0.5);
        const QString text = test::pdfText(path);
        for (const char* expected : { "Exported heading", "Cell alpha", "Cell beta", "const answer = 42;" })
            EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();

        const QList<test::PdfWord> words = test::pdfWords(path);
        ASSERT_FALSE(words.isEmpty());
        const test::WordBounds bounds = test::wordBounds(words);
        EXPECT_GE(bounds.left, run.left - 0.5);
        EXPECT_GE(bounds.top, run.top - 0.5);
        EXPECT_LE(bounds.right, info.pageSize.width() - run.right + 0.5);
        EXPECT_LE(bounds.bottom, info.pageSize.height() - run.bottom + 0.5);
        // The page moved with the margins, point for point.
        const auto heading = std::find_if(words.begin(), words.end(), [](const test::PdfWord& w) { return w.text == "Exported"; });
        ASSERT_NE(heading, words.end());
        if (previousHeading) {
            // Between the runs the left margin grows from 36 to 144 and the top from 36 to 108, so
            // the heading must move 108 points right and 72 points down, each within one point.
            EXPECT_NEAR(heading->xMin - previousHeading->xMin, run.left - previousRun->left, 1.0);
            EXPECT_NEAR(heading->yMin - previousHeading->yMin, run.top - previousRun->top, 1.0);
        }
        previousHeading = *heading;
        previousRun = run;
    }
    EXPECT_TRUE(dialogs.alerts.isEmpty());

    // A print of the editor with the same settings has the same page and margins.
    const QString printed = folder + QStringLiteral("/editor.pdf");
    // No callback is given, so the wait watches for the file instead.
    document->printDocumentWithSettings({ printed }, false, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(printed); }));
    const QSizeF printedPage = test::pdfInfo(printed).pageSize;
    // "exported 144.pdf" is the second run's file, and the margins of that run are still in the
    // preferences, which is why the printed text starts at 144.
    const QSizeF exportedPage = test::pdfInfo(folder + QStringLiteral("/exported 144.pdf")).pageSize;
    EXPECT_NEAR(printedPage.width(), exportedPage.width(), 0.5);
    EXPECT_NEAR(printedPage.height(), exportedPage.height(), 0.5);
    EXPECT_NEAR(test::wordBounds(test::pdfWords(printed)).left, 144, 1.0);
}

// A pane shown for the export renders the text as it is now, and loads that page only when the
// render process answers: the PDF is printed once that page is in, not the page the pane
// showed before it was hidden (nor a blank one, mid-load). The render process is held stopped
// past the page's own answers to make the wait visible.
TEST_F(PdfExport, APaneShownForTheExportIsPrintedOnceItsNewPageIsIn)
{
    TVXDocument* document = open(folder + QStringLiteral("/shown.md"), QStringLiteral("# Before hiding\n"));
    platform::TextView* textView = editor(document)->getEditorTextView();
    pane->controller()->renderUsingTextView(textView, QUrl::fromLocalFile(folder + QLatin1Char('/')), document->fileURL());
    ASSERT_TRUE(test::waitForScript(pane->webView(), QStringLiteral("document.body.textContent.includes('Before hiding')")));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        layout->setPreviewState(0, false);
        textView->moveCursor(QTextCursor::End);
        // Each round adds a different line, so a PDF of an earlier round's page cannot pass this
        // round's check.
        const QString added = QStringLiteral("Added while hidden %1").arg(round);
        textView->insertPlainText(QStringLiteral("\n") + added + QStringLiteral("\n"));
        // The render process's id must be known to stop it; zero or less would mean there is no
        // process to signal.
        const qint64 renderer = pane->controller()->renderer().processId();
        ASSERT_GT(renderer, 0);
        // While the render process is stopped, the pane cannot load the page of the new text, so
        // the export is held waiting.
        ASSERT_EQ(::kill(pid_t(renderer), SIGSTOP), 0);
        const QString path = folder + QStringLiteral("/shown %1.pdf").arg(round);
        dialogs.savePanelAnswers.push_back(path);
        controller.exportPDF();
        // Scripts answer in order: once these have, any the export sent have too.
        test::evaluate(pane->webView(), QStringLiteral("0"));
        test::evaluate(pane->webView(), QStringLiteral("0"));
        // A previewView still set means the export has not printed yet.
        EXPECT_NE(document->previewView(), nullptr) << "the export waits for the page";
        ASSERT_EQ(::kill(pid_t(renderer), SIGCONT), 0);
        // Once the render process runs again, the page loads and the export finishes, which clears
        // previewView.
        ASSERT_TRUE(test::waitUntil([&] { return document->previewView() == nullptr; }, 60000));
        // The pane is hidden again after the export, as it was before it.
        EXPECT_EQ(layout->currentPreviewPaneState(), 0);
        const QString printed = test::pdfText(path);
        EXPECT_TRUE(printed.contains(QLatin1String("Before hiding"))) << printed.toStdString();
        EXPECT_TRUE(printed.contains(added)) << "the page of the text as it is now\n" << printed.toStdString();
    }
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

TEST_F(PdfExport, TheExportedFileIsMadeAsOtherFilesAreUnderTheUmask)
{
    TVXDocument* document = open(folder + QStringLiteral("/mode.md"), QStringLiteral("# Mode\n"));
    // Each mask gives the expected mode 0666 & ~mask: 022 gives 0644, 027 gives 0640, 002 gives
    // 0664.
    for (const mode_t mask : { mode_t(022), mode_t(027), mode_t(002) }) {
        SCOPED_TRACE(mask);
        // The mask is written as three octal digits, so the files are "mode 022.pdf", "mode
        // 027.pdf" and "mode 002.pdf".
        const QString path = folder + QStringLiteral("/mode %1.pdf").arg(mask, 3, 8, QLatin1Char('0'));
        // umask returns the previous mask, which is put back right after the export; a failed
        // ASSERT inside exportPDF returns from that helper only, so the restore still runs.
        const mode_t before = ::umask(mask);
        exportPDF(document, path);
        ::umask(before);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    }
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

TEST_F(PdfExport, CancellingDoesNothingAndLeavesThePreviewShown)
{
    TVXDocument* document = open(folder + QStringLiteral("/cancelled.md"), QStringLiteral("# Cancelled\n"));
    layout->setPreviewState(0, false);
    exportPDF(document, std::nullopt);
    // The pane was hidden before the command and reads as shown afterwards: the export shows it
    // before the panel answers, and cancelling does not hide it again.
    EXPECT_EQ(layout->currentPreviewPaneState(), 1);
    EXPECT_EQ(document->previewView(), nullptr);
    // Neither the PDF nor any temporary file is left in the folder.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

TEST_F(PdfExport, AnUnwritableTargetIsReportedAndThePaneIsPutBack)
{
    TVXDocument* document = open(folder + QStringLiteral("/doc.md"), QStringLiteral("# Doc\n"));
    writeFile(folder + QStringLiteral("/plain"), "file");
    // The pane starts hidden and must be hidden again after the failure.
    layout->setPreviewState(0, false);
    exportPDF(document, folder + QStringLiteral("/plain/doc.pdf"));
    EXPECT_EQ(layout->currentPreviewPaneState(), 0);
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].messageText, "The PDF could not be exported.");
    EXPECT_TRUE(dialogs.alerts[0].informativeText.contains(folder + QStringLiteral("/plain/doc.pdf")));
}

// A document whose script keeps sending its page elsewhere: its export is its own page; an
// export whose pane goes on to another tab's document before the page is in prints nothing of
// that other document and says so.
TEST_F(PdfExport, ADocumentThatKeepsRedirectingExportsItsOwnPageAndNeverAnotherTabs)
{
    // The page's script tries to navigate to this server every 20 milliseconds; no request
    // reaching it at the end shows the pane never left the document.
    test::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    const QUrl base = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    TVXDocument* other = open(folder + QStringLiteral("/other.md"), QStringLiteral("# Other tab\n\nText of the other tab.\n"));
    TVXDocument* document = open(folder + QStringLiteral("/redirecting.md"),
        QStringLiteral("# Redirecting document\n\nOwn text of the redirecting tab.\n\n"
                       "<script>setInterval(function(){location.href='%1?'+Date.now()},20)</script>\n")
            .arg(server.url(QStringLiteral("/away")).toString()));
    platform::TextView* textView = editor(document)->getEditorTextView();
    // The page must show the redirecting document's own text before the first export starts.
    pane->controller()->renderUsingTextView(textView, base, document->fileURL());
    ASSERT_TRUE(test::waitForScript(pane->webView(), QStringLiteral("document.body.textContent.includes('Own text of the redirecting tab')")));

    const QString path = folder + QStringLiteral("/redirecting.pdf");
    exportPDF(document, path);
    const QString printed = test::pdfText(path);
    // The file's size is reported with the failure, so an empty PDF can be told apart from a PDF
    // with other text.
    EXPECT_TRUE(printed.contains(QLatin1String("Own text of the redirecting tab"))) << QFileInfo(path).size() << " bytes: " << printed.toStdString();
    EXPECT_FALSE(printed.contains(QLatin1String("Text of the other tab"))) << printed.toStdString();
    EXPECT_TRUE(dialogs.alerts.isEmpty());

    // the pane goes on to the other tab while the export waits for the render process
    textView->moveCursor(QTextCursor::End);
    textView->insertPlainText(QStringLiteral("\nTyped before exporting.\n"));
    const qint64 renderer = pane->controller()->renderer().processId();
    ASSERT_GT(renderer, 0);
    ASSERT_EQ(::kill(pid_t(renderer), SIGSTOP), 0);
    // The pane is asked to render the edited text while the render process is stopped, so the new
    // page cannot load yet.
    pane->controller()->renderUsingTextView(textView, base, document->fileURL());
    const QString switched = folder + QStringLiteral("/switched.pdf");
    dialogs.savePanelAnswers.push_back(switched);
    controller.exportPDF();
    test::evaluate(pane->webView(), QStringLiteral("0"));
    EXPECT_NE(document->previewView(), nullptr) << "the export waits for the page";
    // Index 0 is the first document added, `other`; selecting it makes it the window's document
    // while the export still waits.
    controller.tabBarView()->selectTabViewItemAtIndex(0);
    ASSERT_EQ(controller.document(), other);
    // The pane now renders the other tab's document, and the render process is only let go after
    // that.
    pane->controller()->renderUsingTextView(editor(other)->getEditorTextView(), base, other->fileURL());
    ASSERT_EQ(::kill(pid_t(renderer), SIGCONT), 0);
    ASSERT_TRUE(test::waitUntil([&] { return document->previewView() == nullptr; }, 60000));
    EXPECT_FALSE(test::pdfText(switched).contains(QLatin1String("Text of the other tab")));
    // The export ends with one alert, and the PDF holds none of the other tab's text.
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_EQ(dialogs.alerts[0].messageText, "The PDF could not be exported.");
    EXPECT_EQ(server.requests().size(), 0);
}

// Headings of many sections of different lengths: none is the last line of a page, each stays
// with the text that follows it.
TEST_F(PdfExport, NoHeadingIsLeftAloneAtTheFootOfAPage)
{
    QString text;
    // 300 sections of 1 + (i * 7) % 9 sentences each, so lengths vary from 1 to 9: section 1 has
    // 8, section 2 has 6, section 9 has 1.
    for (int i = 1; i <= 300; ++i) {
        text += QStringLiteral("## Heading %1\n\n").arg(i);
        for (int sentence = 0; sentence < 1 + (i * 7) % 9; ++sentence)
            text += QStringLiteral("Body words of section %1 run on here. ").arg(i);
        text += QStringLiteral("\n\n");
    }
    TVXDocument* document = open(folder + QStringLiteral("/sections.md"), text);
    pane->controller()->renderUsingTextView(editor(document)->getEditorTextView(), QUrl::fromLocalFile(folder + QLatin1Char('/')),
        document->fileURL());
    ASSERT_TRUE(test::waitForScript(pane->webView(), QStringLiteral("document.body.textContent.includes('Heading 300')")));
    const QString path = folder + QStringLiteral("/sections.pdf");
    exportPDF(document, path);

    const QList<test::PdfWord> words = test::pdfWords(path);
    ASSERT_FALSE(words.isEmpty());
    // Pages are numbered from 0 in the words, so the last word's page plus one is the page count.
    const int pages = words.constLast().page + 1;
    ASSERT_GE(pages, 10);
    QStringList alone;
    int headings = 0;
    // Every page but the last is checked.
    for (int page = 0; page + 1 < pages; ++page) {
        // the last line of the page: the words nearest its foot
        double foot = -1;
        for (const test::PdfWord& word : words) {
            if (word.page == page)
                foot = std::max(foot, word.yMin);
        }
        QStringList line;
        for (const test::PdfWord& word : words) {
            // Words whose tops lie within 2 points of that foot are taken as the same last line.
            if (word.page == page && word.yMin > foot - 2)
                line.append(word.text);
        }
        if (line.contains(QLatin1String("Heading")))
            alone.append(QStringLiteral("page %1: %2").arg(page + 1).arg(line.join(QLatin1Char(' '))));
    }
    // Each heading contributes exactly one word "Heading" and the body sentences none, so the
    // count must be 300.
    for (const test::PdfWord& word : words)
        headings += word.text == QLatin1String("Heading") ? 1 : 0;
    EXPECT_EQ(headings, 300) << "every heading is printed";
    EXPECT_TRUE(alone.isEmpty()) << alone.size() << " of " << pages << " pages end with a heading:\n"
                                 << alone.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

} // namespace
