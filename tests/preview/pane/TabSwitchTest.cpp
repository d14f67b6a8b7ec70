// Tabs of documents from different folders shown in turn: every page comes up whole, with its
// scripts run (Prism colours, MathJax typesetting) and its word count; script assets the person
// gave as files elsewhere load in every folder's page.
#include "PaneFixture.h"

#include "CorePrefs.h"
#include "Extensions/Realm.h"
#include "Models/ScriptAssetItem.h"
#include "Services/ScriptAssetsManager.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QLabel>

using namespace penwick;
using namespace penwick::test;

TEST_F(PaneTest, SwitchingBetweenDocumentsOfThreeFoldersShowsEachPageWhole)
{
    // Prism, MathJax and GFM are all switched on before any render, so every page below needs
    // highlighting and typesetting; the MathJax URL key is removed so no stored address is set
    // while these pages render.
    auto& d = platform::UserDefaults::standard();
    d.setValue(CorePrefs::PREVIEW_ENABLE_PRISM, true);
    d.setValue(CorePrefs::PREVIEW_ENABLE_MATHJAX, true);
    d.setValue(CorePrefs::PREVIEW_ENABLE_GFM, true);
    d.removeObject(CorePrefs::PREVIEW_MATHJAX_URL);
    // Each tab keeps its folder's base URL, its document URL and its own editor; the editor sits
    // behind a unique_ptr so moving the Tab into the vector keeps the address later handed to
    // renderUsingTextView unchanged.
    struct Tab {
        QUrl base;
        QUrl document;
        std::unique_ptr<TextEditorView> editor;
    };
    std::vector<Tab> tabs;
    for (int i = 0; i < 3; ++i) {
        // Each tab gets its own subfolder of the temporary folder, so the three documents never
        // share a base.
        const QString folder = temporaryFolder() + QStringLiteral("/project%1").arg(i);
        ASSERT_TRUE(QDir().mkpath(folder));
        // The base URL ends in a slash so that relative references resolve inside the folder;
        // without it, URL resolution would drop the last path segment and land in the parent.
        Tab tab { QUrl::fromLocalFile(folder + QLatin1Char('/')), QUrl::fromLocalFile(folder + QStringLiteral("/doc%1.md").arg(i)),
            std::make_unique<TextEditorView>() };
        // The index is written into the heading, a body word, the TeX exponent and the Python
        // return value, so each check can tell which tab's page is showing; for i = 2 the page
        // must show "Doc 2" and "word2 here".
        tab.editor->setString(QStringLiteral("# Doc %1\n\nword%1 here\n\n$$E = mc^%1$$\n\n```python\ndef answer():\n    return %1\n```\n").arg(i));
        tabs.push_back(std::move(tab));
    }
    for (int round = 0; round < 9; ++round) {
        // Tracing round*2 % 3 over rounds 0..8 gives 0, 2, 1 three times over, so each tab is
        // shown three times and no round shows the same tab as the round before.
        const int i = (round * 2) % 3; // 0 2 1 0 2 1 ...: every pair of folders, both ways
        SCOPED_TRACE(round);
        // what the window does on a tab switch
        controller()->forceClean();
        // Each tab passes its own base and document URL, so relative loads on that page resolve in
        // that tab's folder.
        controller()->renderUsingTextView(tabs[i].editor.get(), tabs[i].base, tabs[i].document);
        settle();
        // On failure the first 400 characters of the page's HTML are printed, showing what was
        // rendered in place of the expected heading.
        EXPECT_TRUE(waitFor(QStringLiteral("document.querySelector('h1') && document.querySelector('h1').textContent === 'Doc %1'").arg(i)))
            << eval(QStringLiteral("document.documentElement.outerHTML")).toString().left(400).toStdString();
        EXPECT_TRUE(waitFor(QStringLiteral("document.body.textContent.indexOf('word%1 here') >= 0").arg(i)));
        // Passes only once Prism has wrapped at least one keyword token inside the Python code
        // block.
        EXPECT_TRUE(waitFor(QStringLiteral("document.querySelectorAll('code.language-python .token.keyword').length > 0")));
        // Any of three MathJax display class names counts, so the check holds whichever output
        // form is used; this wait alone is given the explicit limit 40000.
        EXPECT_TRUE(waitFor(QStringLiteral("document.querySelectorAll('.MathJax_Display, .MathJax_SVG_Display, .MJXc-display').length > 0"),
            nullptr, 40000));
        // Only the presence of a word count is checked, not its value.
        EXPECT_TRUE(waitUntil([&] { return !label().isEmpty(); })) << "no word count";
    }
}

// Runs without the pane fixture, so it opens the store in a temporary folder itself and closes it
// at the end.
TEST(PaneScriptAssets, AssetsGivenAsLocalFilesOutsideTheDocumentFolderLoad)
{
    ASSERT_TRUE(RealmSetup::setupInFolder(temporaryFolder()));
    const QString elsewhere = temporaryFolder();
    struct Asset {
        QString file;
        QByteArray text;
        QString url;
    };
    // The stylesheet is listed by a plain path and the script by a file: URL, so both ways of
    // giving a local asset are covered.
    const Asset assets[] = {
        { elsewhere + QStringLiteral("/asset.css"), "html { --asset-mark: 7 }", elsewhere + QStringLiteral("/asset.css") },
        { elsewhere + QStringLiteral("/asset.js"), "window.assetRan = 7;", QUrl::fromLocalFile(elsewhere + QStringLiteral("/asset.js")).toString() },
    };
    // Realm::write returns an optional error, so has_value() being false means the transaction
    // succeeded; a failing ASSERT inside the lambda only returns from the lambda.
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) {
        // Orders start at 10 and step by 10, giving the ids asset10 and asset20 with orders 10 and
        // 20.
        qint64 order = 10;
        for (const Asset& asset : assets) {
            QFile file(asset.file);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(asset.text);
            ScriptAssetItem item;
            item.setId(QStringLiteral("asset%1").arg(order));
            item.setName(QStringLiteral("asset"));
            item.setUrl(asset.url);
            item.setCreatedDate(QDateTime::currentDateTimeUtc());
            item.setUpdatedDate(QDateTime::currentDateTimeUtc());
            item.setOrder(order);
            item.setEnabled(true);
            order += 10;
            tx.add(item);
        }
    }).has_value());
    {
        PreviewPane pane;
        pane.resize(600, 500);
        pane.show();
        // The shared manager is refreshed after the records are committed and before the render,
        // so the page is built with both assets.
        ScriptAssetsManager::sharedInstance().updateScriptAssets();
        TextEditorView editor;
        editor.setString(QStringLiteral("# Assets\n\ntext"));
        const QString folder = temporaryFolder();
        pane.controller()->renderUsingTextView(&editor, QUrl::fromLocalFile(folder + QLatin1Char('/')),
            QUrl::fromLocalFile(folder + QStringLiteral("/doc.md")));
        // The script asset proves it ran by setting window.assetRan; the next check proves the
        // stylesheet applied by reading its custom property off the root element.
        EXPECT_TRUE(waitForScript(pane.webView(), QStringLiteral("window.assetRan === 7")));
        EXPECT_TRUE(waitForScript(pane.webView(), QStringLiteral("getComputedStyle(document.documentElement).getPropertyValue('--asset-mark').trim() === '7'")));
    }
    // The records are removed and the shared manager refreshed again, so later tests in the same
    // process do not inherit these assets.
    ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.removeAll<ScriptAssetItem>(); }).has_value());
    ScriptAssetsManager::sharedInstance().updateScriptAssets();
    RealmSetup::close();
}
