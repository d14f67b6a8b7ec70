/*
 * Tests the preview outline. PreviewOutlineController takes the headings that MarkdownFormatter
 * rendered and turns them into a body of indented, numbered links. It wraps that body in a page
 * with fixed CSS and shows it in a PreviewOutlinePopover's web view. outlineBody, parseLinkTarget
 * and outlinePage are tested directly. The fixture then opens the popover from a button, clicks
 * links inside the web view, and checks that the recorder gets the heading id with its matching
 * OutlineRange while the popover stays open. Tests that change a UserDefaults key remove it
 * afterwards, so later tests see the default.
 */
#include "CorePrefs.h"
#include "common/Prefs.h"
#include "OutlineRecorder.h"
#include "Services/MarkdownFormatter.h"
#include "PageScripts.h"
#include "TestSupport.h"
#include "platform/UserDefaults.h"
#include "platform/web/WebView.h"
#include "preferences/PreviewPreferencesSynchronizer.h"
#include "preview/PreviewOutlineController.h"
#include "preview/PreviewOutlinePopover.h"

#include <QHBoxLayout>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace penwick {
namespace {

// A level-3 entry has three &nbsp; before "###" and one after. Its href ends in "?id=1" because
// Setup is heading number 1, counting from 0 in text order.
const QString kSetupEntry = QStringLiteral(
    "<h3 id=\"setup\">&nbsp;&nbsp;&nbsp;###&nbsp;<a href=\"#setup?id=1\">Setup</a></h3>");

// Rendering goes through the formatter, so the heading ids come from whichever engine the
// preferences select.
QString renderedHeadings(const QString& titles)
{
    return MarkdownFormatter::formatRawContent(std::optional<QString>(titles));
}

// The parameter turns GFM on or off before rendering, so both engines must produce the same body.
// TearDown removes the key.
class OutlineBodyByEngine : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { platform::UserDefaults::standard().setValue(CorePrefs::PREVIEW_ENABLE_GFM, GetParam()); }
    void TearDown() override { platform::UserDefaults::standard().removeObject(CorePrefs::PREVIEW_ENABLE_GFM); }
};

TEST_P(OutlineBodyByEngine, EachRenderedHeadingBecomesAnIndentedNumberedLink)
{
    // Entries follow text order, each starting with a newline: Intro gets id 0 and one &nbsp;,
    // Setup gets id 1 and three.
    const auto body = PreviewOutlineController::outlineBody(renderedHeadings(QStringLiteral("# Intro\n### Setup")));
    ASSERT_TRUE(body);
    EXPECT_EQ(*body,
        QStringLiteral("\n<h1 id=\"intro\">&nbsp;#&nbsp;<a href=\"#intro?id=0\">Intro</a></h1>\n") + kSetupEntry);
}

TEST_P(OutlineBodyByEngine, InlineMarkupStaysInTheLinkText)
{
    const auto body = PreviewOutlineController::outlineBody(renderedHeadings(QStringLiteral("## Use *this*")));
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->contains(QStringLiteral(">Use <em>this</em></a></h2>"))) << body->toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, OutlineBodyByEngine, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "gfm" : "classic"; });

TEST(OutlineBody, HeadingsWithoutIdsGiveNoBody)
{
    // With this preference off, the rendered headings carry no id attribute, and outlineBody gives
    // no body at all.
    platform::UserDefaults::standard().setValue(CorePrefs::PREVIEW_ENABLE_OUTLINE, false);
    EXPECT_FALSE(PreviewOutlineController::outlineBody(renderedHeadings(QStringLiteral("# Intro\n## More"))));
    platform::UserDefaults::standard().removeObject(CorePrefs::PREVIEW_ENABLE_OUTLINE);
    EXPECT_FALSE(PreviewOutlineController::outlineBody(QStringLiteral("<p>no heading</p>")));
}

// Lengths are counted in characters, not code units. A title of 28 stays whole; one of 29 or more
// keeps its first 29 and gains "...", so 29 and 40 give the same text.
TEST(OutlineBody, LongTextsAreCutAfterTwentyNineCharacters)
{
    // Characters, not code units: every "é" below is an "e" with a combining accent.
    const QString e = QStringLiteral("e\u0301");
    struct Case {
        int characters;
        QString shown;
    };
    // Each e with its accent is two code units, so 28 characters are 56 units and still not cut.
    for (const Case& c : { Case { 28, e.repeated(28) }, Case { 29, e.repeated(29) + QStringLiteral("...") },
             Case { 40, e.repeated(29) + QStringLiteral("...") } }) {
        const QString html = QStringLiteral("<h2 id=\"x\">") + e.repeated(c.characters) + QStringLiteral("</h2>");
        const auto body = PreviewOutlineController::outlineBody(html);
        ASSERT_TRUE(body) << c.characters;
        EXPECT_EQ(*body, QStringLiteral("\n<h2 id=\"x\">&nbsp;&nbsp;##&nbsp;<a href=\"#x?id=0\">") + c.shown + QStringLiteral("</a></h2>"))
            << c.characters;
    }
}

TEST(OutlineBody, HeadingHtmlKeepsItsFormattingAndLosesWhatRunsOrLoads)
{
    struct Case {
        QString heading;
        QString shown;
    };
    // Elements that load or run (img, script, iframe, svg) and attributes such as onclick are
    // removed. A script's text stays as plain text, tags become lower case, and an inner link is
    // reduced to its text because the entry is already a link.
    for (const Case& c : {
             Case { QStringLiteral("<img src=x onerror=name=1>"), QString() },
             Case { QStringLiteral("Go <em onclick=go()>now</em>"), QStringLiteral("Go <em>now</em>") },
             Case { QStringLiteral("<script>go()</script>"), QStringLiteral("go()") },
             Case { QStringLiteral("<iframe src=a></iframe>x"), QStringLiteral("x") },
             Case { QStringLiteral("<svg onload=go()>"), QString() },
             Case { QStringLiteral("<B>b</B> <a href=x>c</a>"), QStringLiteral("<b>b</b> c") },
             // Cut inside a tag: the half tag goes, the cut mark stays.
             Case { QStringLiteral("Twenty-four characters <img src=x onerror=go()>"), QStringLiteral("Twenty-four characters ...") },
         }) {
        const auto body = PreviewOutlineController::outlineBody(QStringLiteral("<h2 id=\"x\">") + c.heading + QStringLiteral("</h2>"));
        ASSERT_TRUE(body) << c.heading.toStdString();
        EXPECT_EQ(body->toStdString(),
            (QStringLiteral("\n<h2 id=\"x\">&nbsp;&nbsp;##&nbsp;<a href=\"#x?id=0\">") + c.shown + QStringLiteral("</a></h2>")).toStdString());
    }
}

TEST(OutlineBody, AnIdThatRunsIntoTheHeadingStaysOneAttribute)
{
    // The id pattern runs to the last quote before ">" on the line.
    const auto body = PreviewOutlineController::outlineBody(QStringLiteral("<h2 id=\"a\"><b id=\"x\" onmouseover=\"go()\">t</b></h2>"));
    ASSERT_TRUE(body);
    EXPECT_FALSE(body->contains(QStringLiteral("\" onmouseover"))) << body->toStdString();
    EXPECT_TRUE(body->contains(QStringLiteral("id=\"a&quot;&gt;&lt;b id=&quot;x&quot; onmouseover=&quot;go()\">"))) << body->toStdString();
}

TEST(OutlineLinks, TheIdIsEverythingBeforeTheLastQuestionMark)
{
    using Parsed = std::optional<std::pair<QString, qsizetype>>;
    // The target splits at the last "?". What follows must be "id=" and digits that fit the number
    // type. Empty digits, no "?" at all, or an overflowing number all give nullopt.
    EXPECT_EQ(PreviewOutlineController::parseLinkTarget(QStringLiteral("setup?id=1")), Parsed({ QStringLiteral("setup"), 1 }));
    EXPECT_EQ(PreviewOutlineController::parseLinkTarget(QStringLiteral("what?now?id=12")), Parsed({ QStringLiteral("what?now"), 12 }));
    EXPECT_EQ(PreviewOutlineController::parseLinkTarget(QStringLiteral("x?id=")), std::nullopt);
    EXPECT_EQ(PreviewOutlineController::parseLinkTarget(QStringLiteral("plain")), std::nullopt);
    EXPECT_EQ(PreviewOutlineController::parseLinkTarget(QStringLiteral("x?id=99999999999999999999999")), std::nullopt);
}

TEST(OutlinePage, ThePageCarriesTheFixedStyleSheetAndNoTitle)
{
    // The fixed stylesheet and the body go in as given, and the title element is left empty.
    const QString page = PreviewOutlineController::outlinePage(kSetupEntry);
    EXPECT_TRUE(page.contains(PreviewOutlineController::OUTLINE_CSS));
    EXPECT_TRUE(page.contains(kSetupEntry));
    EXPECT_TRUE(page.contains(QStringLiteral("<title></title>"))) << page.left(600).toStdString();
}

// The popover at a button in a shown host, wired as the window does.
class PreviewOutline : public ::testing::Test {
protected:
    // Wired like the editor fixture. In addition, every pageLoadFinished on the outline view
    // increments loads, which tests wait on. The view already exists here, before any open().
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(host.get());
        button = new QToolButton(host.get());
        button->setCheckable(true);
        layout->addWidget(button);
        host->resize(500, 500);
        host->show();
        popover = new PreviewOutlinePopover(host.get());
        controller.setPreviewOutlinePopover(popover);
        controller.setShowOutlineBtn(button);
        QObject::connect(view(), &platform::WebView::pageLoadFinished, [this] { ++loads; });
        QObject::connect(button, &QToolButton::clicked, [this] {
            controller.setPreviewOutlineDelegate(&recorder);
            controller.showOutlines(button, text);
        });
    }

    void TearDown() override
    {
        popover->close();
        host.reset();
    }

    void open(const QString& markdown)
    {
        text = markdown;
        button->click();
    }

    platform::WebView* view() const { return controller.outlineWebView(); }

    // Runs in the page's own script world by default; clickElement checks the Application world,
    // where the link handler lives.
    QVariant eval(const QString& script, platform::WebView::World world = platform::WebView::World::Page)
    {
        return test::evaluate(view(), script, world);
    }

    // A press and release of the left button on the element, through the view's input.
    void clickElement(const QString& selector)
    {
        // Waits for the in-page link handler to be enabled, so the click lands after it is in
        // place.
        ASSERT_TRUE(test::waitForScript(view(), QStringLiteral("!!(window.__inPageLinks && window.__inPageLinks.enabled)"),
            platform::WebView::World::Application));
        // Returns the centre of the element's bounding rect in viewport pixels; those coordinates
        // are used as widget coordinates below.
        const QVariantList box = eval(QStringLiteral("(function(){var r=document.querySelector('%1').getBoundingClientRect();"
                                                     "return [r.left + r.width / 2, r.top + r.height / 2];})()")
                                          .arg(selector))
                                     .toList();
        ASSERT_EQ(box.size(), 2);
        const QPoint at(int(box.at(0).toDouble()), int(box.at(1).toDouble()));
        // Input goes to the view's focus proxy when it has one, so the page's content receives the
        // mouse events.
        QWidget* target = view()->focusProxy() ? view()->focusProxy() : view();
        QTest::mouseMove(target, at);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    }

    std::unique_ptr<QWidget> host;
    QToolButton* button = nullptr;
    PreviewOutlinePopover* popover = nullptr;
    PreviewOutlineController controller;
    test::OutlineRecorder recorder;
    QString text;
    int loads = 0;
};

TEST_F(PreviewOutline, AnEmptyTextLeavesTheButtonOffAndOpensNothing)
{
    open(QString());
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(popover->isVisible());
    // No page is loaded when there are no headings.
    EXPECT_EQ(controller.pagesLoaded(), 0);
}

TEST_F(PreviewOutline, AClickOnALinkSendsTheIdAndEntryAndThePopoverStaysOpen)
{
    // "# Intro\n\n```sh\nmake\n```\n" is 24 units, so Setup is at 24 with length 9. Its id is 1
    // because the fence is not counted among headings.
    open(QStringLiteral("# Intro\n\n```sh\nmake\n```\n### Setup\n"));
    EXPECT_TRUE(button->isChecked());
    ASSERT_TRUE(test::waitUntil([&] { return loads > 0; }, 120000));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('setup').outerHTML")).toString(), kSetupEntry);

    clickElement(QStringLiteral("a[href=\"#setup?id=1\"]"));
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.previewChoices.isEmpty(); }, 60000));
    ASSERT_EQ(recorder.previewChoices.size(), 1);
    EXPECT_EQ(recorder.previewChoices.first().first, QStringLiteral("setup"));
    EXPECT_EQ(recorder.previewChoices.first().second, OutlineRange(QStringLiteral("### Setup"), platform::TextRange(24, 9)));
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(button->isChecked());
    // A single load means the click was handled in the page without navigating.
    EXPECT_EQ(loads, 1) << "the page did not navigate";
}

TEST_F(PreviewOutline, ThePageWearsThePreviewStyle)
{
    platform::UserDefaults::standard().setValue(Prefs::PREVIEW_STYLE_NAME, QStringLiteral("Penwick Dark"));
    // The style name must resolve to a stylesheet path, or the colour checks below would test the
    // default style.
    ASSERT_TRUE(PreviewPreferencesSynchronizer::sharedInstance().getPreferredStylePath().has_value());
    open(QStringLiteral("# Intro\n\n## Setup\n"));
    ASSERT_TRUE(test::waitUntil([&] { return loads > 0; }, 120000));
    EXPECT_TRUE(test::waitForScript(view(), QStringLiteral("getComputedStyle(document.body).backgroundColor == 'rgb(30, 34, 39)'")));
    EXPECT_TRUE(eval(QStringLiteral("getComputedStyle(document.body).fontFamily")).toString().startsWith(QStringLiteral("\"DejaVu Sans\"")));
    EXPECT_EQ(eval(QStringLiteral("getComputedStyle(document.querySelector('a')).color")).toString(), QStringLiteral("rgb(108, 182, 255)"));
    platform::UserDefaults::standard().removeObject(Prefs::PREVIEW_STYLE_NAME);
}

TEST_F(PreviewOutline, ANumberPastTheHeadingListSelectsNothing)
{
    open(QStringLiteral("# Intro\n"));
    ASSERT_TRUE(test::waitUntil([&] { return loads > 0; }, 120000));
    // A page with more linked headings than the scan found.
    view()->loadHtml(QStringLiteral("<html><body><a id='far' href='#intro?id=1'>far</a> <a id='near' href='#intro?id=0'>near</a>"
                                    "</body></html>"));
    ASSERT_TRUE(test::waitUntil([&] { return loads > 1; }, 120000));
    // The page has only one heading at index 0, so "?id=1" points past the list and sends nothing.
    // It is clicked first, so a wrongful choice would show up as the first entry.
    clickElement(QStringLiteral("#far"));
    clickElement(QStringLiteral("#near"));
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.previewChoices.isEmpty(); }, 60000));
    ASSERT_EQ(recorder.previewChoices.size(), 1);
    EXPECT_EQ(recorder.previewChoices.first().second.title(), QStringLiteral("# Intro"));
}

TEST_F(PreviewOutline, AnIdWithQuestionMarksArrivesWholeThroughAClick)
{
    open(QStringLiteral("# Intro\n## Why\n"));
    ASSERT_TRUE(test::waitUntil([&] { return loads > 0; }, 120000));
    // Renderers drop "?" from their ids; inline HTML in a page can still carry one.
    view()->loadHtml(QStringLiteral("<html><body><a id='odd' href='#why?now?id=1'>Why now?</a></body></html>"));
    ASSERT_TRUE(test::waitUntil([&] { return loads > 1; }, 120000));
    clickElement(QStringLiteral("#odd"));
    ASSERT_TRUE(test::waitUntil([&] { return !recorder.previewChoices.isEmpty(); }, 60000));
    ASSERT_EQ(recorder.previewChoices.size(), 1);
    // "# Intro\n" is 8 units, so "## Why" is at 8 with length 6. The id keeps its inner "?"
    // because only the last one splits.
    EXPECT_EQ(recorder.previewChoices.first().first, QStringLiteral("why?now"));
    EXPECT_EQ(recorder.previewChoices.first().second, OutlineRange(QStringLiteral("## Why"), platform::TextRange(8, 6)));
    EXPECT_TRUE(popover->isVisible());
}

TEST_F(PreviewOutline, TheHeadingsHtmlRunsNothingInThePopover)
{
    // An element in the text, and one the id pattern takes into the id (it runs to the line's
    // last quote before ">").
    open(QStringLiteral("# Intro\n## A <svg onload=top.name+=1>\n## B <img src=x onerror=\"top.name+=2\"> z\n"));
    ASSERT_TRUE(test::waitUntil([&] { return loads > 0; }, 120000));
    // A failed image's error event comes before the page's load ends.
    EXPECT_EQ(eval(QStringLiteral("window.name")).toString().toStdString(), "") << eval(QStringLiteral("document.body.innerHTML")).toString().toStdString();
    // Inside the headings, only their links.
    EXPECT_EQ(eval(QStringLiteral("document.querySelectorAll('h1 *, h2 *').length")).toInt(), 3)
        << eval(QStringLiteral("document.body.innerHTML")).toString().toStdString();
}

TEST_F(PreviewOutline, WithoutHeadingIdsThePopoverOpensWithNoNewPage)
{
    // The preference only matters while open() renders the headings, so it is removed straight
    // after.
    platform::UserDefaults::standard().setValue(CorePrefs::PREVIEW_ENABLE_OUTLINE, false);
    open(QStringLiteral("# Intro\n"));
    platform::UserDefaults::standard().removeObject(CorePrefs::PREVIEW_ENABLE_OUTLINE);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(controller.pagesLoaded(), 0);
    // The range list is still filled from the text even though no page was loaded.
    EXPECT_EQ(controller.withoutCodeBlocksOutlineRanges().size(), 1);

    popover->close();
    // Closing unchecks the button and clears the list, just as in the editor outline.
    EXPECT_FALSE(button->isChecked());
    EXPECT_TRUE(controller.withoutCodeBlocksOutlineRanges().isEmpty());
}

} // namespace
} // namespace penwick
