// The Quick Open panel over real temporary folders, driving the real search service.
#include "tools/QuickOpenResultDelegate.h"
#include "tools/QuickOpenText.h"
#include "tools/TVXQuickOpenDelegate.h"
#include "tools/TVXQuickOpenTableCellView.h"
#include "tools/TVXQuickOpenWindowController.h"
#include "tools/TVXSelectedTableRowView.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace penwick;
using penwick::test::temporaryFolder;
using penwick::test::waitUntil;

namespace {

// Creates an empty file, making any missing parent folders first. The ASSERT fails the test but
// returns only from this helper, so the caller goes on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
}

// Collects, in order, every path the panel hands over when a row is opened; an empty list means
// nothing was opened.
class PathRecorder : public TVXQuickOpenDelegate {
public:
    void pathDidSelectForQuickOpen(const QString& path) override { paths.append(path); }
    QStringList paths;
};

// Each test works under a Notes folder inside the temporary folder, touching its files before it
// builds the panel.
class QuickOpenPanel : public ::testing::Test {
protected:
    void SetUp() override { root = temporaryFolder() + "/Notes"; }

    std::unique_ptr<TVXQuickOpenWindowController> make(const QStringList& roots)
    {
        // Builds a panel over the given roots with a factory that returns a default IgnoreTest,
        // and wires the recorder as its delegate. The recorder is a fixture member, so it outlives
        // a panel made in a test body.
        auto panel = std::make_unique<TVXQuickOpenWindowController>(roots, [] { return TVXQuickSearchService::IgnoreTest(); });
        panel->setDelegate(&chosen);
        return panel;
    }
    // Types the text into the field and waits for a finished search with `rows` rows.
    void type(TVXQuickOpenWindowController& panel, const QString& text, int rows)
    {
        // Setting the text starts the search. The wait needs both the table's row count and the
        // stored results to equal rows, since the two agree only once finished results have been
        // taken in. On timeout the text and the row count reached are reported, and the test goes
        // on.
        panel.searchTextField()->setText(text);
        EXPECT_TRUE(waitUntil([&] { return panel.numberOfRows() == rows && panel.searchResults().size() == rows; }))
            << qPrintable(text) << " gave " << panel.numberOfRows() << " rows";
    }
    // The file names the table shows, in order.
    static QStringList shownNames(const TVXQuickOpenWindowController& panel)
    {
        QStringList names;
        // Reads column 0 of the model, which here holds the bare file name, not the path.
        for (int row = 0; row < panel.numberOfRows(); ++row)
            names.append(panel.searchTableView()->model()->index(row, 0).data().toString());
        return names;
    }

    QString root;
    PathRecorder chosen;
};

} // namespace

// Each expected range reads as a start and a length in UTF-16 units of the name: in "tab.md", "ab"
// gives a at 1 and b at 2, each 1 long. Matching ignores case ("AB" gives the same) and walks
// forward from the last match only.
TEST(QuickOpenText, HighlightsFollowTheTypedCharactersInOrder)
{
    struct Case {
        QString name, typed;
        QList<QuickOpenTextRange> ranges;
    };
    const QString decomposed = QStringLiteral("cafe\u0301.md");
    const std::vector<Case> cases {
        { "tab.md", "ab", { { 1, 1 }, { 2, 1 } } },
        { "tab.md", "AB", { { 1, 1 }, { 2, 1 } } },
        // A missing letter highlights nothing and leaves the search start alone.
        { "tab.md", "zb", { { 2, 1 } } },
        { "tab.md", "x", {} },
        // The search never goes back: the second "a" of "aa" is not the first one again.
        { "tab.md", "aa", { { 1, 1 } } },
        { "tab.md", "ba", { { 2, 1 } } },
        { decomposed, QStringLiteral("e\u0301"), { { 3, 2 } } },
        { "x", "", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(quickOpenHighlightRanges(c.name, c.typed), c.ranges) << qPrintable(c.name + " / " + c.typed);
}

// The path is shown relative to the parent of the first root that holds it, so the root's own
// folder name leads: /x/Notes/a/b.md under /x/Notes gives Notes/a/b.md. Containment is by whole
// components, so /x/Notes2 is not inside /x/Notes, and a trailing slash on a root changes nothing.
// The root itself and a file under no root both give an empty text, while with roots "" and "/"
// the whole path comes back.
TEST(QuickOpenText, PathTextNamesTheRootThatHoldsTheFileByWholeComponents)
{
    struct Case {
        QString path;
        QStringList roots;
        QString shown;
    };
    const std::vector<Case> cases {
        { "/x/Notes/a/b.md", { "/x/Notes" }, "Notes/a/b.md" },
        { "/x/Notes/b.md", { "/x/Notes/" }, "Notes/b.md" },
        { "/x/Other/b.md", { "/x/Notes" }, "" },
        { "/x/Notes2/c.md", { "/x/Notes" }, "" },
        { "/x/Notes2/c.md", { "/x/Notes", "/x/Notes2" }, "Notes2/c.md" },
        // The first root in order that holds the file wins.
        { "/x/Notes/sub/d.md", { "/x/Notes/sub", "/x/Notes" }, "sub/d.md" },
        { "/x/Notes", { "/x/Notes" }, "" },
        { "/x/e.md", { "", "/" }, "/x/e.md" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(quickOpenPathText(c.path, c.roots), c.shown) << qPrintable(c.path + " in " + c.roots.join(','));
}

TEST(QuickOpenTable, HeightFollowsTheResultCount)
{
    // The expected heights fit min(n, 6) × rowHeight + 2 × min(n, 12). For example, 3 gives 60 + 6
    // = 66, 7 gives 120 + 14 = 134, and 12 or more gives 120 + 24 = 144.
    EXPECT_EQ(TVXQuickOpenWindowController::tableHeightFor(0, 20), 0);
    EXPECT_EQ(TVXQuickOpenWindowController::tableHeightFor(3, 20), 66);
    EXPECT_EQ(TVXQuickOpenWindowController::tableHeightFor(6, 20), 132);
    EXPECT_EQ(TVXQuickOpenWindowController::tableHeightFor(7, 20), 134);
    EXPECT_EQ(TVXQuickOpenWindowController::tableHeightFor(10, 20), 140);
    // The spacing stops counting at 12 results: a long list scrolls.
    EXPECT_EQ(TVXQuickOpenWindowController::tableHeightFor(12, 20), 144);
    EXPECT_EQ(TVXQuickOpenWindowController::tableHeightFor(13, 20), 144);
    EXPECT_EQ(TVXQuickOpenWindowController::tableHeightFor(100000, 20), 144);
}

// Text that trims to one character or to nothing clears the rows and collapses the height at once,
// without any search. Here "  b  " trims to "b", " " to "", and "\t\nc\n" to "c". The trimmed text
// is still kept, which is why currentSearchText ends as "c".
TEST_F(QuickOpenPanel, OneCharacterEmptiesAndCollapsesTheListWithoutSearching)
{
    touch(root + "/abc.md");
    touch(root + "/bcd.md");
    {
        auto fresh = make({ root });
        for (const char* text : { "a", "  b  ", " ", "\t\nc\n" }) {
            fresh->searchTextField()->setText(text);
            EXPECT_EQ(fresh->numberOfRows(), 0);
            EXPECT_EQ(fresh->tableViewHeight(), 0);
        }
        // Lets any queued work run before checking that the service never made a gatherer.
        QCoreApplication::processEvents();
        EXPECT_EQ(fresh->searchService()->gatherer(), nullptr) << "nothing was searched";
        EXPECT_EQ(fresh->currentSearchText(), "c");
    }
    auto panel = make({ root });
    type(*panel, "bc", 2);
    EXPECT_GT(panel->tableViewHeight(), 0);
    // A panel already showing results drops its rows and results and collapses to 0 synchronously
    // when the text falls back to one character.
    panel->searchTextField()->setText(" b ");
    EXPECT_EQ(panel->numberOfRows(), 0);
    EXPECT_TRUE(panel->searchResults().isEmpty());
    EXPECT_EQ(panel->tableViewHeight(), 0);
}

// Both the panel and its search service hold the trimmed text, and "ab" finds tab.md but not
// other.md.
TEST_F(QuickOpenPanel, SpacesAroundTheTextAreNotSearched)
{
    touch(root + "/tab.md");
    touch(root + "/other.md");
    auto panel = make({ root });
    type(*panel, "  ab  ", 1);
    EXPECT_EQ(panel->currentSearchText(), "ab");
    EXPECT_EQ(panel->searchService()->currentSearchText(), "ab");
    EXPECT_EQ(shownNames(*panel), QStringList { "tab.md" });
}

// Ten note files, three zq files and one solo file give result sets of 10, 3 and 1 for the
// searches below.
TEST_F(QuickOpenPanel, TheTableIsAsHighAsItsRows)
{
    for (int i = 0; i < 10; ++i)
        touch(root + QStringLiteral("/many/note%1.md").arg(i));
    for (int i = 0; i < 3; ++i)
        touch(root + QStringLiteral("/few/zq%1.md").arg(i));
    touch(root + "/solo.md");
    auto panel = make({ root });
    const double h = panel->rowHeight();
    ASSERT_GT(h, 10);
    EXPECT_EQ(panel->searchTableView()->verticalHeader()->defaultSectionSize(), int(h) + 2) << "rows stand h + 2 apart";
    type(*panel, "zq", 3);
    // Three rows each take h plus 2 of spacing: 3h + 6. Ten rows show only six rows but count the
    // spacing of all ten: 6h + 20.
    EXPECT_EQ(panel->tableViewHeight(), 3 * h + 6);
    type(*panel, "note", 10);
    EXPECT_EQ(panel->tableViewHeight(), 6 * h + 20);
    type(*panel, "solo", 1);
    EXPECT_EQ(panel->tableViewHeight(), h + 2);
}

TEST_F(QuickOpenPanel, UpAndDownWrapAroundAndDoNothingOnAnEmptyList)
{
    for (const char* name : { "alpha.md", "alpine.md", "alps.md" })
        touch(root + "/" + name);
    auto panel = make({ root });
    QLineEdit* field = panel->searchTextField();
    // Nothing to select yet.
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(panel->selectedRow(), -1);

    type(*panel, "alp", 3);
    // Clearing the selection sets up the no-selection case, since a finished search leaves row 0
    // selected, as the Return test below shows.
    panel->searchTableView()->clearSelection();
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(panel->selectedRow(), 2) << "no selection: Up selects the last row";
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(panel->selectedRow(), 0) << "Down from the last row selects the first";
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(panel->selectedRow(), 2) << "Up from the first row selects the last";
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(panel->selectedRow(), 1);
    panel->searchTableView()->clearSelection();
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(panel->selectedRow(), 0) << "no selection: Down selects the first row";
    EXPECT_EQ(field->text(), "alp") << "the keys never reach the text";
}

// Return on an empty list closes the panel and opens nothing. With results it opens the selected
// row, which a finished search sets to row 0, and Key_Enter acts like Key_Return.
TEST_F(QuickOpenPanel, ReturnOpensTheFirstMatchOrTheChosenRowOrNothing)
{
    touch(root + "/a/tab.md");
    touch(root + "/table.md");
    touch(root + "/ok.md");
    auto panel = make({ root });
    panel->showWindowWithParentWindowLocation(QPoint(300, 200));
    ASSERT_TRUE(panel->isVisible());
    // Nothing listed: nothing opens.
    type(*panel, "zzzz", 0);
    QTest::keyClick(panel->searchTextField(), Qt::Key_Return);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(chosen.paths.isEmpty());

    // One match: Return opens it, without a Down.
    panel->showWindowWithParentWindowLocation(QPoint(300, 200));
    type(*panel, "ok", 1);
    QTest::keyClick(panel->searchTextField(), Qt::Key_Return);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(chosen.paths, QStringList { root + "/ok.md" });

    panel->showWindowWithParentWindowLocation(QPoint(300, 200));
    // "tab" finds a/tab.md and table.md. The final Down then Enter opens table.md, so table.md is
    // row 1 and a/tab.md row 0.
    type(*panel, "tab", 2);
    EXPECT_EQ(panel->selectedRow(), 0) << "the best match is chosen";
    QTest::keyClick(panel->searchTextField(), Qt::Key_Down);
    EXPECT_EQ(panel->selectedRow(), 1);
    // A new text starts again from its best match.
    type(*panel, "tabl", 1);
    EXPECT_EQ(panel->selectedRow(), 0);
    type(*panel, "tab", 2);
    QTest::keyClick(panel->searchTextField(), Qt::Key_Down);
    QTest::keyClick(panel->searchTextField(), Qt::Key_Enter);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(chosen.paths, (QStringList { root + "/ok.md", root + "/table.md" }));
}

TEST_F(QuickOpenPanel, RowsShowTheNameTheIconAndWhereTheFileLies)
{
    // "b.md" is too short a name for any search to find: the rows come as the service hands them.
    const QString base = QFileInfo(root).path();
    touch(root + "/a/b.md");
    touch(base + "/Notes2/c.md");
    touch(base + "/elsewhere/d.md");
    auto panel = make({ root });
    // Results are handed straight to the panel with their scores, without a search, and the rows
    // keep the order given.
    panel->searchDidFinishWithResult({ QuickOpenSearchResult(root + "/a/b.md", 1.0f),
        QuickOpenSearchResult(base + "/Notes2/c.md", 0.9f), QuickOpenSearchResult(base + "/elsewhere/d.md", 0.8f) });
    ASSERT_EQ(panel->numberOfRows(), 3);
    EXPECT_EQ(shownNames(*panel), (QStringList { "b.md", "c.md", "d.md" }));
    // Only b.md lies under the root Notes; c.md in the sibling Notes2 and d.md elsewhere get an
    // empty path text.
    const QStringList pathTexts { "Notes/a/b.md", "", "" };
    for (int row = 0; row < 3; ++row) {
        TVXQuickOpenTableCellView* cell = panel->cellAtRow(row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->pathTextField()->text(), pathTexts[row]) << row;
        EXPECT_FALSE(cell->imageView()->pixmap().isNull()) << row;
    }
    // Asking for a row past the last gives null.
    EXPECT_EQ(panel->cellAtRow(3), nullptr);
    // Once Notes2 is a root as well, a later result from it shows Notes2/c.md as its path.
    panel->updateScopes({ root, base + "/Notes2" });
    panel->searchDidFinishWithResult({ QuickOpenSearchResult(base + "/Notes2/c.md", 0.9f) });
    EXPECT_EQ(panel->cellAtRow(0)->pathTextField()->text(), "Notes2/c.md");
}

TEST_F(QuickOpenPanel, TheTypedLettersAreHighlightedInTheName)
{
    touch(root + "/tab.md");
    auto panel = make({ root });
    type(*panel, "ab", 1);
    // The name label holds rich text: the whole name sits in a span that keeps white space, and
    // each highlighted character is wrapped in its own tinted span, as the literal below spells
    // out for a and b.
    const QString html = panel->cellAtRow(0)->textField()->text();
    EXPECT_EQ(html, panel->highlightedStringForDisplayName("tab.md"));
    const QString mark = "<span style=\"background-color:rgba(250,222,33,40%)\">";
    EXPECT_EQ(html, "<span style=\"white-space:pre\">t" + mark + "a</span>" + mark + "b</span>.md</span>");
    // The highlight is drawn: some pixel of the name carries the yellow tint.
    QLabel* label = panel->cellAtRow(0)->textField();
    label->resize(label->sizeHint());
    const QImage image = label->grab().toImage();
    bool tinted = false;
    for (int y = 0; y < image.height() && !tinted; ++y)
        for (int x = 0; x < image.width() && !tinted; ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as tinted when it is strongly red with clearly less blue. The yellow
            // highlight meets this, while white background (blue equals red) and black text (red
            // 0) do not.
            tinted = c.red() > 200 && c.blue() < c.red() - 50;
        }
    EXPECT_TRUE(tinted);
    // And so it is in the table's own row (unselected: the selection fills it blue).
    QTableView* table = panel->searchTableView();
    table->clearSelection();
    const QImage row = table->viewport()->grab(table->visualRect(table->model()->index(0, 0))).toImage();
    int tintedPixels = 0;
    for (int y = 0; y < row.height(); ++y)
        for (int x = 0; x < row.width(); ++x) {
            const QColor c = row.pixelColor(x, y);
            tintedPixels += c.red() > 200 && c.blue() < c.red() - 50;
        }
    // More than ten tinted pixels are required in the table row, not just one.
    EXPECT_GT(tintedPixels, 10);
}

// Underscores lie below the font's descent: the grey path line draws them all the same.
TEST_F(QuickOpenPanel, ThePathLineShowsUnderscores)
{
    // The two names differ only in their last two characters, underscores against spaces, so the
    // grabbed rows can differ only where the underscores are drawn.
    touch(root + "/sub/note__");
    touch(root + "/sub/note  ");
    auto panel = make({ root });
    QTableView* table = panel->searchTableView();
    const auto row = [&](const QString& path) {
        panel->searchDidFinishWithResult({ QuickOpenSearchResult(path, 1.0f) });
        return table->viewport()->grab(table->visualRect(table->model()->index(0, 0))).toImage();
    };
    const QImage underscores = row(root + "/sub/note__");
    const QImage spaces = row(root + "/sub/note  ");
    ASSERT_EQ(underscores.size(), spaces.size());
    ASSERT_FALSE(underscores.isNull());
    // Below the path line's baseline only the underscores have anything to draw.
    QFont pathFont = table->font();
    pathFont.setPointSizeF(pathFont.pointSizeF() * TVXQuickOpenTableCellView::PathFontScale);
    const QFontMetrics metrics(pathFont);
    // The grab is in device pixels; dividing by the device pixel ratio gives the row height in the
    // logical pixels that the layout constants use.
    const int rowHeight = underscores.height() / int(underscores.devicePixelRatio());
    // The path line sits at the bottom of the row. Its top is the row height less half the row
    // spacing, the cell's vertical margin and one line of the path font.
    const int pathTop = rowHeight - QuickOpenResultDelegate::RowSpacing / 2 - TVXQuickOpenTableCellView::VerticalMargin - metrics.height();
    // One logical pixel below the baseline (top + ascent), scaled back to device pixels; the strip
    // from there to the bottom is where only the underscores leave marks.
    const int below = (pathTop + metrics.ascent() + 1) * int(underscores.devicePixelRatio());
    ASSERT_LT(below, underscores.height());
    const QRect under(0, below, underscores.width(), underscores.height() - below);
    EXPECT_NE(underscores.copy(under), spaces.copy(under)) << "the underscores of the path line are not drawn";
}

TEST_F(QuickOpenPanel, TheSelectedRowIsFilledAndOutlinedInBlueWithWhiteText)
{
    for (const char* name : { "alpha.md", "alpine.md" })
        touch(root + "/" + name);
    auto panel = make({ root });
    panel->resize(panel->sizeHint());
    type(*panel, "alp", 2);
    panel->selectRow(1);
    QTableView* table = panel->searchTableView();
    // The table is resized to the height the panel computes for two rows, so both rows are in the
    // grab.
    table->resize(table->width(), int(panel->tableViewHeight()));
    const QImage image = table->viewport()->grab().toImage();
    const QRect selected = table->visualRect(table->model()->index(1, 0));
    const QRect other = table->visualRect(table->model()->index(0, 0));
    const int middle = selected.center().y();
    // Inside the selected row the fill shows at x = 2, its left and top edges carry the outline
    // colour, and the other row stays white.
    EXPECT_EQ(image.pixelColor(2, middle).rgb(), TVXSelectedTableRowView::fillColor().rgb());
    EXPECT_EQ(image.pixelColor(selected.left(), middle).rgb(), TVXSelectedTableRowView::strokeColor().rgb());
    EXPECT_EQ(image.pixelColor(2, selected.top()).rgb(), TVXSelectedTableRowView::strokeColor().rgb());
    EXPECT_EQ(image.pixelColor(2, other.center().y()).rgb(), QColor(Qt::white).rgb());
    // Filled (0.24, 0.46, 0.83) and stroked (0.14, 0.44, 0.93).
    EXPECT_EQ(TVXSelectedTableRowView::fillColor(), QColor::fromRgbF(0.24f, 0.46f, 0.83f));
    EXPECT_EQ(TVXSelectedTableRowView::strokeColor(), QColor::fromRgbF(0.14f, 0.44f, 0.93f));

    TVXQuickOpenTableCellView* cell = panel->cellAtRow(1);
    // Text in the selected row turns white; the unselected row keeps a black name and a 50 % grey
    // path.
    EXPECT_EQ(cell->textField()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(cell->pathTextField()->palette().color(QPalette::WindowText), QColor(Qt::white));
    cell = panel->cellAtRow(0);
    EXPECT_EQ(cell->textField()->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(cell->pathTextField()->palette().color(QPalette::WindowText), QColor::fromRgbF(0.5, 0.5, 0.5));
}

TEST_F(QuickOpenPanel, ThePanelHangsCentredFromTheGivenPoint)
{
    QWidget window;
    window.setGeometry(100, 80, 800, 600);
    window.show();
    const QRect frame = window.frameGeometry();
    // The anchor is the window frame's horizontal centre, 22 px below the frame's top edge.
    const QPoint location = TVXQuickOpenWindowController::parentWindowLocation(&window);
    EXPECT_EQ(location, QPoint(frame.x() + frame.width() / 2, frame.y() + 22));

    touch(root + "/tab.md");
    auto panel = make({ root });
    panel->showWindowWithParentWindowLocation(QPoint(500, 150));
    const QRect placed = panel->frameGeometry();
    EXPECT_EQ(placed.top(), 150);
    // Within 1 px, since an odd width cannot be halved exactly.
    EXPECT_LE(std::abs(placed.left() + placed.width() / 2 - 500), 1);
    // Results grow the panel downwards; its top stays.
    type(*panel, "ab", 1);
    EXPECT_EQ(panel->frameGeometry().top(), 150);
    EXPECT_GT(panel->frameGeometry().height(), placed.height());
}

TEST_F(QuickOpenPanel, AHundredThousandResultsKeepThePanelOnTheScreen)
{
    // Every name holds "no", so every file is a result.
    for (int folder = 0; folder < 100; ++folder) {
        const QString dir = root + QStringLiteral("/f%1").arg(folder);
        ASSERT_TRUE(QDir().mkpath(dir));
        for (int i = 0; i < 1000; ++i) {
            // Each file is created with POSIX open and closed at once, giving 100 folders of 1000
            // empty files each.
            const int fd = ::open(QFile::encodeName(dir + QStringLiteral("/note %1.md").arg(i)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    auto panel = make({ root });
    const QRect screen = panel->screen()->availableGeometry();
    // Asked for near the bottom of the screen, the panel moves up to stay on it.
    panel->showWindowWithParentWindowLocation(QPoint(screen.center().x(), screen.bottom() - 40));
    panel->searchTextField()->setText("no");
    // Waits up to 60 s for all 100000 rows to arrive.
    ASSERT_TRUE(waitUntil([&] { return panel->numberOfRows() == 100000; }, 60000)) << panel->numberOfRows();
    // The height is the capped value of tableHeightFor, the same as for any count from 12 up.
    EXPECT_EQ(panel->tableViewHeight(), TVXQuickOpenWindowController::tableHeightFor(100000, panel->rowHeight()));
    EXPECT_TRUE(screen.contains(panel->frameGeometry())) << "panel at " << panel->frameGeometry().y() << ", "
                                                         << panel->frameGeometry().height() << " high";
    // The table scrolls: only the rows in its few lines are laid out on screen.
    QTableView* table = panel->searchTableView();
    // The last row reaching the bottom of the viewport is at most row 8, so only a few rows fit
    // and the rest lie in the scroll range.
    EXPECT_LE(table->rowAt(table->viewport()->height() - 1), 8);
    EXPECT_TRUE(waitUntil([&] { return table->verticalScrollBar()->maximum() > 0; }));

    // A shorter list later keeps the panel where the screen holds it.
    panel->searchTextField()->setText("zq");
    // A text matching nothing empties the list, yet the panel stays inside the screen area and its
    // search field stays shown.
    ASSERT_TRUE(waitUntil([&] { return panel->numberOfRows() == 0; }));
    EXPECT_TRUE(screen.contains(panel->frameGeometry()));
    EXPECT_TRUE(panel->searchTextField()->isVisible());
}

// The panel closes both when another window becomes active and on Escape, and neither way opens a
// file.
TEST_F(QuickOpenPanel, LosingActivationOrEscapeClosesThePanel)
{
    auto panel = make({ root });
    panel->showWindowWithParentWindowLocation(QPoint(300, 200));
    ASSERT_TRUE(waitUntil([&] { return panel->isActiveWindow(); }));
    QWidget other;
    other.setGeometry(700, 500, 200, 100);
    other.show();
    other.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); }));

    panel->showWindowWithParentWindowLocation(QPoint(300, 200));
    ASSERT_TRUE(panel->isVisible());
    QTest::keyClick(panel->searchTextField(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(chosen.paths.isEmpty());
}

TEST_F(QuickOpenPanel, NothingReachesThePanelAfterItIsUnhooked)
{
    touch(root + "/tab.md");
    auto panel = make({ root });
    panel->showWindowWithParentWindowLocation(QPoint(300, 200));
    type(*panel, "ta", 1);
    panel->selectRow(0);
    // A gatherer exists only after a search has run; its gathered signal is counted so the test
    // can wait until the search started below has done its gathering.
    platform::FileGatherer* gatherer = panel->searchService()->gatherer();
    ASSERT_NE(gatherer, nullptr);
    int gathered = 0;
    QObject::connect(gatherer, &platform::FileGatherer::gathered, [&] { ++gathered; });
    gatherer->markStale();
    // A search under way when the window lets go of the panel.
    panel->searchTextField()->setText("tab");
    panel->unhookAndClose();
    EXPECT_FALSE(panel->isVisible());
    // Once the gathering is done, processEvents lets any queued result delivery run, and the panel
    // must still not take the results in.
    ASSERT_TRUE(waitUntil([&] { return gathered == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->searchResults().isEmpty()) << "the service's results did not arrive";
    // The one row from the "ta" search stays while searchResults is empty, so the table was left
    // as it was.
    EXPECT_EQ(panel->numberOfRows(), 1) << "the table was not reloaded";
    // Typing and keys do nothing any more.
    panel->searchTextField()->setText("zz");
    EXPECT_EQ(panel->currentSearchText(), "tab");
    QTest::keyClick(panel->searchTextField(), Qt::Key_Return);
    // Row 0 was selected earlier, so Return and a double-click on it would open a file if the
    // panel still answered; neither reaches the delegate.
    QTest::mouseDClick(panel->searchTableView()->viewport(), Qt::LeftButton, {}, panel->searchTableView()->visualRect(panel->searchTableView()->model()->index(0, 0)).center());
    EXPECT_TRUE(chosen.paths.isEmpty());
    // The search service is left with no delegate after the unhook.
    EXPECT_EQ(panel->searchService()->delegate(), nullptr);
}
