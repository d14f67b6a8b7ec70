/*
 * Tests the editor outline. A checkable button in a shown host opens an EditorOutlinePopover
 * through an EditorOutlineController, and the popover's list shows headings scanned from the text.
 * Rows the user chooses by mouse or keyboard reach an OutlineRecorder as OutlineRange values. The
 * fixture wires the button's click to set the delegate and call showOutlines with the current
 * text, so open() goes the same way a user's click does. Tests cover row indentation, the
 * code-blocks check box and its kept state, choosing rows, and closing, which clears both range
 * lists and unchecks the button.
 */
#include "OutlineRecorder.h"
#include "TestSupport.h"
#include "preview/EditorOutlineController.h"
#include "preview/EditorOutlinePopover.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace penwick {
namespace {

// The outline button in a shown host, the popover and its controller wired as the window does.
class EditorOutline : public ::testing::Test {
protected:
    // The popover and button are children of the host, so Qt deletes them when the host goes. The
    // controller keeps raw pointers to both, so they must not be used after host.reset().
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(host.get());
        button = new QToolButton(host.get());
        button->setCheckable(true);
        button->setText(QStringLiteral("Outline"));
        layout->addWidget(button);
        host->resize(400, 300);
        host->show();
        popover = new EditorOutlinePopover(host.get());
        controller.setEditorOutlinePopover(popover);
        controller.setShowOutlineBtn(button);
        // The delegate and text are read when the click happens, not when it is connected, so
        // open() only has to set text before it clicks.
        QObject::connect(button, &QToolButton::clicked, [this] {
            controller.setEditorOutlineDelegate(&recorder);
            controller.showOutlines(button, text);
        });
    }

    void TearDown() override
    {
        // Closed while the host and button still exist, so the popover's close handling, which
        // unchecks the button, acts on live widgets.
        popover->close();
        host.reset();
    }

    // A click on the outline button, as the user makes it.
    void open(const QString& markdown)
    {
        // Must come before the click, because the click handler passes this member to
        // showOutlines.
        text = markdown;
        button->click();
    }

    // Returns each row's shown title in row order, for example " # Title", so tests compare whole
    // lists, indentation included.
    QStringList rows() const
    {
        QStringList shown;
        for (int row = 0; row < table()->count(); ++row)
            shown.append(table()->item(row)->text());
        return shown;
    }

    // The list and check box belong to the controller and are fetched anew on each call rather
    // than cached.
    QListWidget* table() const { return controller.outlineTableView(); }
    QCheckBox* codeBlocks() const { return controller.showCodeBlocksCheckBox(); }

    // Clicks go to the viewport because a QListWidget takes item clicks there; the row has to be
    // scrolled into view for its rect to be hit.
    void clickRow(int row)
    {
        const QRect rect = table()->visualItemRect(table()->item(row));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    std::unique_ptr<QWidget> host;
    QToolButton* button = nullptr;
    EditorOutlinePopover* popover = nullptr;
    EditorOutlineController controller;
    test::OutlineRecorder recorder;
    QString text;
};

TEST_F(EditorOutline, AnEmptyTextLeavesTheButtonOffAndOpensNothing)
{
    // An empty text has no headings, so the click must leave the checkable button unchecked
    // instead of toggling it on.
    open(QString());
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(popover->isVisible());
}

TEST_F(EditorOutline, RowsAreIndentedByLevelAndTheButtonMirrorsThePopover)
{
    // The setext "Title" underlined with === becomes level 1 ("# Title"); ### gives three leading
    // spaces; a bare "#" still counts as a level-1 heading.
    open(QStringLiteral("Title\n===\n\n### Setup\n#\n"));
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(rows(), (QStringList { QStringLiteral(" # Title"), QStringLiteral("   ### Setup"), QStringLiteral(" #") }));
}

TEST_F(EditorOutline, BareFencesLeaveTheCheckBoxDisabled)
{
    // A fence with no info string gives no fence row even in the full list, so the check box has
    // nothing to add and stays disabled.
    open(QStringLiteral("```\n# not a heading\n```\n"));
    EXPECT_FALSE(codeBlocks()->isEnabled());
    EXPECT_TRUE(rows().isEmpty()) << "a heading inside a fence is code";
}

TEST_F(EditorOutline, TheCheckBoxAddsFenceLinesUnindentedInTextOrderAndKeepsItsState)
{
    // "# A\n" is 4 units, so the fence line "```swift" starts at 4 and is 8 long; that is the
    // range expected after the row click below.
    open(QStringLiteral("# A\n```swift\nlet x = 1\n```\n## B\n"));
    ASSERT_TRUE(codeBlocks()->isEnabled());
    EXPECT_EQ(rows(), (QStringList { QStringLiteral(" # A"), QStringLiteral("  ## B") }));
    // Clicks at x = 8, near the left edge where the check indicator sits, rather than at the
    // centre of the label.
    QTest::mouseClick(codeBlocks(), Qt::LeftButton, {}, QPoint(8, codeBlocks()->height() / 2));
    ASSERT_TRUE(codeBlocks()->isChecked());
    EXPECT_EQ(rows(), (QStringList { QStringLiteral(" # A"), QStringLiteral("```swift"), QStringLiteral("  ## B") }));
    clickRow(1);
    ASSERT_EQ(recorder.editorChoices.size(), 1);
    EXPECT_EQ(recorder.editorChoices.first(), OutlineRange(QStringLiteral("```swift"), platform::TextRange(4, 8)));

    // Closed and opened again after an edit: the new headings, the check box as it was left.
    popover->close();
    // Reopening rescans the new text but keeps the check box checked, so the fence row shows
    // without another click.
    open(QStringLiteral("# A\n```swift\nlet x = 1\n```\n## B\n### C\n"));
    EXPECT_TRUE(codeBlocks()->isChecked());
    EXPECT_EQ(rows(),
        (QStringList { QStringLiteral(" # A"), QStringLiteral("```swift"), QStringLiteral("  ## B"), QStringLiteral("   ### C") }));
}

TEST_F(EditorOutline, ChoosingTheSameRowTwiceSendsItTwiceAndThePopoverStaysOpen)
{
    // "# One\n" is 6 units, so "# Two" is at 6 with length 5. The second click counts only because
    // a choice clears the selection.
    open(QStringLiteral("# One\n# Two\n"));
    clickRow(1);
    clickRow(1);
    const OutlineRange two(QStringLiteral("# Two"), platform::TextRange(6, 5));
    EXPECT_EQ(recorder.editorChoices, (QList<OutlineRange> { two, two }));
    EXPECT_TRUE(table()->selectedItems().isEmpty());
    EXPECT_TRUE(popover->isVisible());
}

TEST_F(EditorOutline, DownChoosesTheNextHeadingAndReturnChoosesTheCurrentOneAndCloses)
{
    open(QStringLiteral("# One\n# Two\n# Three\n"));
    ASSERT_TRUE(popover->isVisible());
    // Keys typed as the window system delivers them: to the popover's window, not to a widget.
    QWindow* window = popover->windowHandle();
    ASSERT_NE(window, nullptr);
    // From no selection, the first Down selects row 0 and the second selects row 1; each move
    // sends that row as a choice.
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Down);
    const OutlineRange one(QStringLiteral("# One"), platform::TextRange(0, 5));
    const OutlineRange two(QStringLiteral("# Two"), platform::TextRange(6, 5));
    EXPECT_EQ(recorder.editorChoices, (QList<OutlineRange> { one, two }));
    EXPECT_TRUE(popover->isVisible());
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(recorder.editorChoices, (QList<OutlineRange> { one, two, two }));
    EXPECT_FALSE(popover->isVisible());
}

TEST_F(EditorOutline, ClosingEmptiesBothListsAndTurnsTheButtonOff)
{
    // "```c" has an info string, so the full list holds the heading and the fence (2) while the
    // heading list holds only "# A" (1).
    open(QStringLiteral("# A\n```c\n"));
    ASSERT_EQ(controller.withoutCodeBlocksOutlineRanges().size(), 1);
    ASSERT_EQ(controller.originalOutlineRanges().size(), 2);
    // A press outside the popup closes it.
    QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_FALSE(popover->isVisible());
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(controller.withoutCodeBlocksOutlineRanges().isEmpty());
    EXPECT_TRUE(controller.originalOutlineRanges().isEmpty());
    EXPECT_TRUE(recorder.editorChoices.isEmpty());
}

TEST_F(EditorOutline, TheSelectionIsPaintedTheSameGreyActiveOrNot)
{
    // The same grey is set for both the Active and Inactive groups, so the selection looks the
    // same whether or not the popover has focus.
    const QColor grey = QColor::fromRgbF(0.82, 0.82, 0.82);
    EXPECT_EQ(table()->palette().color(QPalette::Active, QPalette::Highlight), grey);
    EXPECT_EQ(table()->palette().color(QPalette::Inactive, QPalette::Highlight), grey);
}

TEST(EditorOutlineRows, IndentationCountsMarksAsCharacters)
{
    // Only a title that starts with '#' is indented, by one space per mark: six marks give six
    // spaces. Fence lines and text with '#' in the middle stay as they are.
    EXPECT_EQ(EditorOutlineController::displayTitle(QStringLiteral("```swift")), QStringLiteral("```swift"));
    EXPECT_EQ(EditorOutlineController::displayTitle(QStringLiteral("###### Six")), QStringLiteral("      ###### Six"));
    EXPECT_EQ(EditorOutlineController::displayTitle(QStringLiteral("a # b")), QStringLiteral("a # b"));
}

} // namespace
} // namespace penwick
