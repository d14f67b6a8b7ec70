// Tabs of documents from different folders shown in turn: every page comes up whole, with its
// scripts run (Prism colours, MathJax typesetting) and its word count.
#include "PaneFixture.h"

#include "CorePrefs.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QLabel>

using namespace penwick;
using namespace penwick::test;

TEST_F(PaneTest, SwitchingBetweenDocumentsOfThreeFoldersShowsEachPageWhole)
{
    auto& d = platform::UserDefaults::standard();
    d.setValue(CorePrefs::PREVIEW_ENABLE_PRISM, true);
    d.setValue(CorePrefs::PREVIEW_ENABLE_MATHJAX, true);
    d.setValue(CorePrefs::PREVIEW_ENABLE_GFM, true);
    d.removeObject(CorePrefs::PREVIEW_MATHJAX_URL);
    struct Tab {
        QUrl base;
        QUrl document;
        std::unique_ptr<TextEditorView> editor;
    };
    std::vector<Tab> tabs;
    for (int i = 0; i < 3; ++i) {
        const QString folder = temporaryFolder() + QStringLiteral("/project%1").arg(i);
        ASSERT_TRUE(QDir().mkpath(folder));
        Tab tab { QUrl::fromLocalFile(folder + QLatin1Char('/')), QUrl::fromLocalFile(folder + QStringLiteral("/doc%1.md").arg(i)),
            std::make_unique<TextEditorView>() };
        tab.editor->setString(QStringLiteral("# Doc %1\n\nword%1 here\n\n$$E = mc^%1$$\n\n```python\ndef answer():\n    return %1\n```\n").arg(i));
        tabs.push_back(std::move(tab));
    }
    for (int round = 0; round < 9; ++round) {
        const int i = (round * 2) % 3; // 0 2 1 0 2 1 ...: every pair of folders, both ways
        SCOPED_TRACE(round);
        // what the window does on a tab switch
        controller()->forceClean();
        controller()->renderUsingTextView(tabs[i].editor.get(), tabs[i].base, tabs[i].document);
        settle();
        EXPECT_TRUE(waitFor(QStringLiteral("document.querySelector('h1') && document.querySelector('h1').textContent === 'Doc %1'").arg(i)))
            << eval(QStringLiteral("document.documentElement.outerHTML")).toString().left(400).toStdString();
        EXPECT_TRUE(waitFor(QStringLiteral("document.body.textContent.indexOf('word%1 here') >= 0").arg(i)));
        EXPECT_TRUE(waitFor(QStringLiteral("document.querySelectorAll('code.language-python .token.keyword').length > 0")));
        EXPECT_TRUE(waitFor(QStringLiteral("document.querySelectorAll('.MathJax_Display, .MathJax_SVG_Display, .MJXc-display').length > 0"),
            nullptr, 40000));
        EXPECT_TRUE(waitUntil([&] { return !label().isEmpty(); })) << "no word count";
    }
}
