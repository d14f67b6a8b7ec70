// The snippets window on a real database file.
#include "tools/SnippetsWindowController.h"

#include "Extensions/Realm.h"
#include "Models/Snippet.h"
#include "Models/SnippetGroup.h"
#include "FileSizeLimit.h"
#include "TestSupport.h"
#include "TextEditor/TextEditorView.h"
#include "highlighter/MarkdownHighlighter.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>


using namespace penwick;
using penwick::test::StdoutCapture;
using penwick::test::temporaryFolder;

namespace {

// Each test opens the store in a new temporary folder. The folder is kept so that a test can
// reopen the same files after closing them, or measure their sizes.
class SnippetsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = temporaryFolder();
        // On failure, the store's own message is printed.
        ASSERT_TRUE(RealmSetup::setupInFolder(folder)) << RealmSetup::unavailableError().message.toStdString();
    }
    void TearDown() override { RealmSetup::close(); }

    // Writes a snippet straight to the store, outside any window, so a window opened afterwards
    // finds its shortcut taken.
    static void storeSnippet(const QString& shortcut)
    {
        Snippet snippet;
        snippet.setId(makeRecordId());
        snippet.setShortcut(shortcut);
        snippet.setContent("stored");
        snippet.setCreatedDate(QDateTime::currentDateTimeUtc());
        snippet.setUpdatedDate(QDateTime::currentDateTimeUtc());
        // write returns an error only when the store refuses; has_value tests for that.
        ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(snippet); }).has_value());
    }
    // Creates and shows a new window on each call; the caller owns it through the unique_ptr.
    static std::unique_ptr<SnippetsWindowController> open()
    {
        auto window = std::make_unique<SnippetsWindowController>();
        window->show();
        return window;
    }
    // Types as the user does: key by key into the widget.
    static void typeInto(QWidget* widget, const QString& text) { QTest::keyClicks(widget, text); }
    // The shortcut and group are typed key by key so their change handlers run, while the text
    // goes in through insertText after the editor gets focus. An empty group leaves the combo box
    // untouched.
    static void fill(SnippetsWindowController& window, const QString& shortcut, const QString& content, const QString& group = {})
    {
        typeInto(window.shortcutField(), shortcut);
        window.snippetTextView()->setFocus();
        window.snippetTextView()->insertText(content);
        if (!group.isEmpty())
            typeInto(window.groupComboBox()->lineEdit(), group);
    }

    QString folder;
};

} // namespace

TEST_F(SnippetsWindow, SaveNeedsAShortcutAndATextAndStartsWithEmptyLabels)
{
    auto window = open();
    EXPECT_EQ(window->shortcutErrorLbl()->text(), "");
    EXPECT_EQ(window->errorLbl()->text(), "");
    EXPECT_FALSE(window->saveBtn()->isEnabled());
    typeInto(window->shortcutField(), "   ");
    window->snippetTextView()->insertText("text");
    EXPECT_FALSE(window->saveBtn()->isEnabled()) << "a shortcut of spaces is empty";
    // The shortcut is now "   x", which is not blank, so together with the text it enables save.
    typeInto(window->shortcutField(), "x");
    EXPECT_TRUE(window->saveBtn()->isEnabled());
    // Selecting everything and deleting it empties the text, which disables save again.
    window->snippetTextView()->selectAll();
    QTest::keyClick(window->snippetTextView(), Qt::Key_Backspace);
    EXPECT_FALSE(window->saveBtn()->isEnabled()) << "an empty text";
}

TEST_F(SnippetsWindow, AStoredShortcutIsRefusedButItsCaseVariantIsNot)
{
    storeSnippet("sig");
    auto window = open();
    EXPECT_EQ(window->existingShortcuts(), QStringList { "sig" });
    // " sig " is trimmed before the comparison, so it clashes with the stored "sig".
    fill(*window, " sig ", "text");
    EXPECT_EQ(window->shortcutErrorLbl()->text(), "@sig already exists");
    EXPECT_FALSE(window->saveBtn()->isEnabled());
    // Typing over the selection replaces it with "Sig"; the comparison respects case, so this
    // shortcut is free.
    window->shortcutField()->selectAll();
    typeInto(window->shortcutField(), "Sig");
    EXPECT_EQ(window->shortcutErrorLbl()->text(), "");
    EXPECT_TRUE(window->saveBtn()->isEnabled());
}

TEST_F(SnippetsWindow, TheTakenShortcutLabelStaysWhileTheTextIsTypedAndGoesWithANewShortcut)
{
    storeSnippet("sig");
    auto window = open();
    fill(*window, "sig", "text");
    ASSERT_EQ(window->shortcutErrorLbl()->text(), "@sig already exists");
    // Typing in the text leaves the shortcut's error label as it was.
    typeInto(window->snippetTextView(), " more");
    EXPECT_EQ(window->shortcutErrorLbl()->text(), "@sig already exists");
    EXPECT_FALSE(window->saveBtn()->isEnabled());
    // A field typed in clears the label and checks again: still taken, so shown again.
    typeInto(window->descriptionField(), "d");
    EXPECT_EQ(window->shortcutErrorLbl()->text(), "@sig already exists");
    // The shortcut becomes "sig2", which no stored snippet has.
    typeInto(window->shortcutField(), "2");
    EXPECT_EQ(window->shortcutErrorLbl()->text(), "");
    EXPECT_TRUE(window->saveBtn()->isEnabled());
}

TEST_F(SnippetsWindow, TypingInTheTextLeavesTheLabelsAndTypingInAFieldClearsThem)
{
    auto window = open();
    fill(*window, "sig", "text");
    // With the store closed, the save fails and sets errorLbl.
    RealmSetup::close();
    window->saveBtn()->click();
    ASSERT_EQ(window->errorLbl()->text(), "Error saving snippet. Please try again.");
    typeInto(window->snippetTextView(), " more");
    EXPECT_EQ(window->errorLbl()->text(), "Error saving snippet. Please try again.");
    // Typing in a field, unlike typing in the text, clears errorLbl.
    typeInto(window->descriptionField(), "d");
    EXPECT_EQ(window->errorLbl()->text(), "");
}

TEST_F(SnippetsWindow, EscapeClosesTheWindowWithoutStoringAnything)
{
    // Escape is tried from the shortcut field, the description field and the text editor, each in
    // a fresh window.
    for (const int field : { 0, 1, 2 }) {
        SCOPED_TRACE(field);
        auto window = open();
        window->activateWindow();
        // Waits until this window is the active one before a field gets focus and Escape is sent.
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == window.get(); }));
        fill(*window, "esc", "text");
        QWidget* focus = field == 0 ? static_cast<QWidget*>(window->shortcutField())
            : field == 1           ? static_cast<QWidget*>(window->descriptionField())
                                   : static_cast<QWidget*>(window->snippetTextView());
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
    }
    // None of the three closings stored anything.
    EXPECT_TRUE(Snippet::fetchAllItems().isEmpty());
}

TEST_F(SnippetsWindow, TheSnippetIsStoredTrimmedWithItsTextVerbatim)
{
    auto window = open();
    const QString content = "  line one\n\n\ttwo  \n";
    // Shortcut, group and description lose their surrounding whitespace ("  greet\t" becomes
    // "greet"), while the text keeps its leading spaces, its tab and its final newline.
    fill(*window, "  greet\t", content, "  Mail  ");
    typeInto(window->descriptionField(), " A greeting ");
    ASSERT_TRUE(window->saveBtn()->isEnabled());
    window->saveBtn()->click();
    EXPECT_FALSE(window->isVisible()) << "closed once stored";
    const QList<Snippet> snippets = Snippet::fetchAllItems();
    ASSERT_EQ(snippets.size(), 1);
    EXPECT_EQ(snippets[0].shortcut(), "greet");
    EXPECT_EQ(snippets[0].desc(), "A greeting");
    EXPECT_EQ(snippets[0].content(), content);
    EXPECT_EQ(snippets[0].id().size(), 36);
    EXPECT_TRUE(snippets[0].createdDate().isValid());
    // The typed group is created once, and the snippet refers to it by id.
    const QList<SnippetGroup> groups = SnippetGroup::fetchAllItems();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].title(), "Mail");
    EXPECT_EQ(snippets[0].groupId(), groups[0].id());
}

TEST_F(SnippetsWindow, WithoutAGroupTheSnippetGoesUnderNoneMadeOnceAndReused)
{
    auto first = open();
    fill(*first, "one", "1");
    first->saveBtn()->click();
    auto second = open();
    // The first save, with no group given, created "None". The next window lists it as the only
    // choice but leaves the group field empty.
    EXPECT_EQ(second->groupComboBox()->count(), 1);
    EXPECT_EQ(second->groupComboBox()->itemText(0), "None");
    EXPECT_EQ(second->groupComboBox()->currentText(), "") << "the group starts empty";
    fill(*second, "two", "2");
    second->saveBtn()->click();
    // The second save finds "None" and reuses it instead of making another group.
    const QList<SnippetGroup> groups = SnippetGroup::fetchAllItems();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].title(), "None");
    const QList<Snippet> snippets = Snippet::fetchAllItems();
    ASSERT_EQ(snippets.size(), 2);
    EXPECT_EQ(snippets[0].groupId(), groups[0].id());
    EXPECT_EQ(snippets[1].groupId(), groups[0].id());
}

TEST_F(SnippetsWindow, AFailedCommitKeepsTheWindowAndEverythingTyped)
{
    auto window = open();
    fill(*window, "sig", "Best,\nMe", "Mail");
    RealmSetup::close();
    std::string output;
    {
        // The captured text is read inside the block, before the capture is destroyed.
        StdoutCapture capture;
        window->saveBtn()->click();
        output = capture.text().toStdString();
    }
    EXPECT_NE(output.find("Error: Error saving snippet\n"), std::string::npos) << output;
    EXPECT_EQ(window->errorLbl()->text(), "Error saving snippet. Please try again.");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->shortcutField()->text(), "sig");
    EXPECT_EQ(window->groupComboBox()->currentText(), "Mail");
    EXPECT_EQ(window->snippetTextView()->string(), "Best,\nMe");
    // Nothing reached the file; saving again once the database is back works.
    ASSERT_TRUE(RealmSetup::setupInFolder(folder));
    EXPECT_TRUE(Snippet::fetchAllItems().isEmpty());
    EXPECT_TRUE(SnippetGroup::fetchAllItems().isEmpty());
    window->saveBtn()->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Snippet::fetchAllItems().size(), 1);
}

TEST_F(SnippetsWindow, TheEditorIsStyledByTheShippedThemeAndWorksWithoutIt)
{
    auto styled = open();
    ASSERT_TRUE(styled->highlighter()->isActive());
    const QList<MarkdownHighlightingStyle> themed = styled->highlighter()->styles();

    // PENWICK_RESOURCES points at an empty folder only while the second window is created. It is
    // then restored, or unset if it was empty, so later tests still find the resources.
    const QByteArray saved = qgetenv("PENWICK_RESOURCES");
    qputenv("PENWICK_RESOURCES", QFile::encodeName(temporaryFolder()));
    auto plain = open();
    if (saved.isEmpty())
        qunsetenv("PENWICK_RESOURCES");
    else
        qputenv("PENWICK_RESOURCES", saved);
    // Without the theme, the highlighter's styles differ from the themed window's, but typing and
    // saving still work.
    EXPECT_NE(plain->highlighter()->styles(), themed) << "the theme was not found, so not applied";
    fill(*plain, "plain", "# Title");
    EXPECT_EQ(plain->snippetTextView()->string(), "# Title");
    ASSERT_TRUE(plain->saveBtn()->isEnabled());
    plain->saveBtn()->click();
    EXPECT_EQ(Snippet::fetchAllItems().size(), 1);
}

TEST_F(SnippetsWindow, ACommitThatFailsOnTheDiskKeepsTheWindowOpen)
{
    auto window = open();
    // Too long a text for the room left on the "disk".
    const QString content = QString("lorem ipsum ").repeated(20000);
    fill(*window, "long", content);
    qint64 largest = 0;
    for (const char* name : { "/penwick.db", "/penwick.db-wal" })
        largest = std::max(largest, QFileInfo(folder + name).size());
    {
        // The limit lasts only for this block. The save runs beside the window, so the test waits
        // for the error label before the limit is lifted.
        test::FileSizeLimit limit(rlim_t(largest + 4096));
        ASSERT_TRUE(limit.isActive());
        window->saveBtn()->click();
        // Written beside the window: the refusal comes back from there.
        ASSERT_TRUE(test::waitUntil([&] { return !window->errorLbl()->text().isEmpty(); }));
    }
    EXPECT_EQ(window->errorLbl()->text(), "Error saving snippet. Please try again.");
    EXPECT_TRUE(window->isVisible()) << "a failed commit leaves the window open";
    EXPECT_EQ(window->snippetTextView()->string(), content);
    EXPECT_TRUE(Snippet::fetchAllItems().isEmpty());
    // With the limit gone, the same window saves the full text and closes.
    window->saveBtn()->click();
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(Snippet::fetchAllItems().size(), 1);
    EXPECT_EQ(Snippet::fetchAllItems()[0].content(), content);
}
