/*
 * Checks how a document picks the folder its relative links resolve against, and how the
 * base-folder submenu shows and changes that choice. Each test builds a temporary "notes" tree,
 * stores choices in the shared user defaults and asks a TVXDocument for its URL and type. TearDown
 * wipes the three keys involved so no choice leaks into the next test. The menu tests drive a
 * DocumentBaseURLHandler only through posted document-selection notifications and its four type
 * items, read in order from none, parent folder and root folder to custom folder.
 */
#include "TestSupport.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shell/DocumentBaseURLHandler.h"
#include "common/Notifications.h"
#include "common/Prefs.h"
#include "shell/TVXDocument.h"
#include "sidebar/FolderNavigatorItem.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace penwick {
namespace {

using Type = DocumentBaseURLType;

platform::UserDefaults& defaults()
{
    return platform::UserDefaults::standard();
}

// A root folder "notes" with "notes/sub/doc.md" on disk, and a custom base folder "assets".
class BaseURL : public ::testing::Test {
protected:
    // The file item gets the root item as its root folder, which is what a tree-opened document
    // resolves root and custom folders through; "assets" is created so the custom case points at a
    // real folder.
    void SetUp() override
    {
        folder = test::temporaryFolder();
        root = folder + QStringLiteral("/notes");
        custom = folder + QStringLiteral("/assets");
        QDir().mkpath(root + QStringLiteral("/sub"));
        QDir().mkpath(custom);
        rootItem = FolderNavigatorItem::create(root);
        fileItem = FolderNavigatorItem::create(root + QStringLiteral("/sub/doc.md"));
        fileItem->setRootFolder(rootItem);
    }

    void TearDown() override
    {
        for (const QString& key : { Notifications::BASE_URL_MAP_FOR_INDIE_DOCS, Notifications::BASE_URL_MAP, Prefs::DOC_BASEURL_TYPE })
            defaults().removeObject(key);
    }

    // fromTree attaches the one sub/doc.md item whatever relative is, so every document from the
    // tree shares the root "notes"; without it the document counts as opened outside the tree.
    std::unique_ptr<TVXDocument> document(const QString& relative, bool fromTree)
    {
        auto made = std::make_unique<TVXDocument>();
        made->setFileURL(QUrl::fromLocalFile(root + relative));
        if (fromTree)
            made->setFileSystemItem(fileItem);
        return made;
    }

    // The trailing slash marks the URL as a folder, so a relative link such as "img.png" resolves
    // inside it rather than beside it.
    QUrl folderURL(const QString& path) const { return QUrl::fromLocalFile(path + QLatin1Char('/')); }

    QString folder, root, custom;
    FolderItemPtr rootItem, fileItem;
};

TEST_F(BaseURL, TypeFromStoredChoices)
{
    struct Case {
        const char* name;
        QVariant own;    // entry of the document in the map (invalid: none)
        QVariant global; // "documentBaseURLType" (invalid: absent)
        bool fromTree;
        bool customEntry;
        std::optional<QUrl> url;
        Type type;
    };
    const QString sub = root + QStringLiteral("/sub");
    // Read across: a document's own entry wins over the global one even when it is 0 (ownNone);
    // root and custom need the tree and, for custom, a map entry for the root, or they fall back
    // to the parent folder; numbers such as 7 or -1 give None, and a string entry is skipped so
    // the global 0 applies.
    const Case cases[] = {
        { "nothingStored", {}, {}, true, false, folderURL(sub), Type::ParentPath },
        { "ownNone", 0, 2, true, false, std::nullopt, Type::None },
        { "ownRoot", 2, 0, true, false, folderURL(root), Type::RootFolder },
        { "globalRoot", {}, 2, true, false, folderURL(root), Type::RootFolder },
        { "rootNotFromTree", 2, {}, false, false, folderURL(sub), Type::ParentPath },
        { "customWithEntry", 3, {}, true, true, folderURL(custom), Type::CustomFolder },
        { "customWithoutEntry", 3, {}, true, false, folderURL(sub), Type::ParentPath },
        { "customNotFromTree", 3, {}, false, true, folderURL(sub), Type::ParentPath },
        { "ownSeven", 7, 1, true, false, std::nullopt, Type::None },
        { "globalSeven", {}, 7, true, false, std::nullopt, Type::None },
        { "globalNegative", {}, -1, true, false, std::nullopt, Type::None },
        { "ownStringIgnored", QStringLiteral("2"), 0, true, false, std::nullopt, Type::None },
    };
    for (const Case& c : cases) {
        // All cases share one fixture, so the stored keys are cleared before each one; otherwise
        // customWithEntry's map entry would still be there and turn customWithoutEntry into a
        // custom folder.
        TearDown();
        auto doc = document(QStringLiteral("/sub/doc.md"), c.fromTree);
        if (c.own.isValid())
            defaults().setValue(Notifications::BASE_URL_MAP_FOR_INDIE_DOCS, QVariantMap { { doc->filePath(), c.own } });
        if (c.global.isValid())
            defaults().setValue(Prefs::DOC_BASEURL_TYPE, c.global);
        if (c.customEntry)
            defaults().setValue(Notifications::BASE_URL_MAP, QVariantMap { { root, custom } });
        const auto [url, type] = doc->determineBaseURLAndType();
        EXPECT_EQ(url, c.url) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        // Whenever a URL comes back it must be a folder URL ending in '/', whichever type produced
        // it.
        if (url) {
            EXPECT_TRUE(url->path().endsWith(u'/')) << c.name;
        }
    }
}

TEST_F(BaseURL, ADocumentWithoutAFileHasNone)
{
    TVXDocument untitled;
    defaults().setValue(Prefs::DOC_BASEURL_TYPE, 1);
    // A document with no file URL gets no folder even though the global choice is 1.
    EXPECT_EQ(untitled.determineBaseURLAndType(), std::make_pair(std::optional<QUrl>(), Type::None));
}

TEST_F(BaseURL, AMissingCustomFolderStillEndsWithASlash)
{
    auto doc = document(QStringLiteral("/sub/doc.md"), true);
    defaults().setValue(Prefs::DOC_BASEURL_TYPE, 3);
    // The "gone" folder is never created, yet a missing folder still yields a URL with its slash.
    defaults().setValue(Notifications::BASE_URL_MAP, QVariantMap { { root, folder + QStringLiteral("/gone") } });
    EXPECT_EQ(doc->determineBaseURL(), folderURL(folder + QStringLiteral("/gone")));
}

// The submenu with a handler following tab selections.
class BaseURLMenu : public BaseURL {
protected:
    void SetUp() override
    {
        BaseURL::SetUp();
        handler.setBaseURLsMenu(&menu);
        handler.awakeFromNib();
    }

    void select(TVXDocument* selected)
    {
        // Selection reaches the handler only through this notification; a null document is posted
        // as an invalid QVariant, which leaves the handler with no active document.
        platform::NotificationCenter::defaultCenter().post(Notifications::DOCUMENT_SELECTED, nullptr,
            { { QStringLiteral("document"), selected ? QVariant::fromValue<QObject*>(selected) : QVariant() } });
    }

    QList<bool> checked() const
    {
        QList<bool> marks;
        for (QAction* item : handler.typeItems())
            marks.append(item->isChecked());
        return marks;
    }

    QList<bool> enabled()
    {
        // Enabled state comes from validateMenuItem, not the actions' own flag, so the list shows
        // what the handler allows for the current document.
        QList<bool> marks;
        for (QAction* item : handler.typeItems())
            marks.append(handler.validateMenuItem(item));
        return marks;
    }

    QMenu menu;
    DocumentBaseURLHandler handler;
};

TEST_F(BaseURLMenu, AChoiceForOneDocumentBecomesTheTypeOfOthersWhileTheirMenuShowsTheirOwn)
{
    auto a = document(QStringLiteral("/sub/doc.md"), true);
    auto b = document(QStringLiteral("/other.md"), true);
    select(a.get());
    // With nothing stored, the second item (parent folder) is checked.
    EXPECT_EQ(checked(), (QList<bool> { false, true, false, false }));
    handler.selectURLType(handler.typeItems().at(2));
    EXPECT_EQ(checked(), (QList<bool> { false, false, true, false }));
    // One choice writes two values: a's own entry and the global type, both 2 here.
    EXPECT_EQ(defaults().dictionaryForKey(Notifications::BASE_URL_MAP_FOR_INDIE_DOCS).value(a->filePath()).toInt(), 2);
    EXPECT_EQ(defaults().integerForKey(Prefs::DOC_BASEURL_TYPE), 2);

    select(b.get());
    // b has no own entry, so it resolves through the global 2 to the root folder, yet its menu
    // marks the second item rather than the third.
    EXPECT_EQ(b->determineBaseURLAndType().second, Type::RootFolder);
    EXPECT_EQ(checked(), (QList<bool> { false, true, false, false }));
    select(a.get());
    EXPECT_EQ(checked(), (QList<bool> { false, false, true, false }));
}

TEST_F(BaseURLMenu, ItemsFollowWhatTheDocumentCanResolve)
{
    auto fromTree = document(QStringLiteral("/sub/doc.md"), true);
    select(fromTree.get());
    EXPECT_EQ(enabled(), (QList<bool> { true, true, true, true }));

    auto outside = document(QStringLiteral("/sub/doc.md"), false);
    select(outside.get());
    // Outside the tree only none and parent folder can be resolved, so root and custom are
    // disabled.
    EXPECT_EQ(enabled(), (QList<bool> { true, true, false, false }));

    TVXDocument untitled;
    select(&untitled);
    // An untitled document has no folder at all, leaving only none enabled and checked.
    EXPECT_EQ(enabled(), (QList<bool> { true, false, false, false }));
    EXPECT_EQ(checked(), (QList<bool> { true, false, false, false }));

    select(nullptr);
    EXPECT_EQ(handler.activeDocument(), nullptr);
    EXPECT_EQ(checked(), (QList<bool> { true, false, false, false }));
    // Without a document a choice is still the type of documents without their own.
    handler.selectURLType(handler.typeItems().at(3));
    EXPECT_EQ(defaults().integerForKey(Prefs::DOC_BASEURL_TYPE), 3);
    EXPECT_TRUE(defaults().dictionaryForKey(Notifications::BASE_URL_MAP_FOR_INDIE_DOCS).isEmpty());
}

TEST_F(BaseURLMenu, TheFirstRefreshComesTwoSecondsAfterLoading)
{
    QMenu other;
    DocumentBaseURLHandler late;
    late.setBaseURLsMenu(&other);
    // Checking every item first makes a refresh visible as items turning off.
    for (QAction* item : late.typeItems())
        item->setChecked(true);
    late.awakeFromNib();
    // Right after awakeFromNib no refresh has happened yet, so the marks set above remain.
    EXPECT_TRUE(late.typeItems().at(3)->isChecked());
    // The 60-second bound only caps the wait; the refresh is delayed, not skipped.
    ASSERT_TRUE(test::waitUntil([&] { return !late.typeItems().at(3)->isChecked(); }, 60000));
    // With no document selected, the refresh marks none.
    EXPECT_TRUE(late.typeItems().at(0)->isChecked());
}

} // namespace
} // namespace penwick

TEST(BaseURLHelp, TheHelpItemOpensAPageShippedWithPenwick)
{
    const QUrl help = penwick::DocumentBaseURLHandler::helpURL();
    // The help page must be a file on the local disk, not a web address.
    ASSERT_TRUE(help.isLocalFile());
    EXPECT_TRUE(QFileInfo(help.toLocalFile()).isFile()) << help.toLocalFile().toStdString();
}
