// Pages of documents in different folders, shown one after the other in the same view.
#include "WebViewFixture.h"

#include <QFile>

using namespace penwick;
using namespace penwick::test;

TEST_F(WebViewTest, PagesOfDifferentFoldersInTurnEachShowTheirBodyAndRunTheirScripts)
{
    const QString folders[] = { makeImageFolder(), makeImageFolder(), makeImageFolder() };
    for (int round = 0; round < 12; ++round) {
        const int which = round % 3;
        SCOPED_TRACE(round);
        const QString page = QStringLiteral("<!DOCTYPE html><html><head><title>t</title></head><body>"
                                            "<p id=\"text\">folder %1</p><img id=\"img\" src=\"pic.png\">"
                                            "<script>window.ran = %1;</script></body></html>")
                                 .arg(which);
        // as a tab switch does: the page is cleaned, then the next document's page loads at once
        view->loadHtml(QString(), QUrl());
        ASSERT_TRUE(loadHtml(page, folderUrl(folders[which])));
        ASSERT_TRUE(waitUntil([&] { return !view->isLoadPending(); }, 120000));
        EXPECT_EQ(eval(QStringLiteral("document.getElementById('text') ? document.getElementById('text').textContent : document.body.innerHTML"))
                      .toString(),
            QStringLiteral("folder %1").arg(which));
        EXPECT_EQ(eval(QStringLiteral("window.ran")).toInt(), which);
        EXPECT_TRUE(waitFor(QStringLiteral("document.getElementById('img').complete && document.getElementById('img').naturalWidth == 8")));
    }
}
