// Body updates rebuild only the top-level pieces whose markup changed, and give the same page
// as putting the whole body in.
#include "WebViewFixture.h"

#include "platform/text/SharedEnds.h"
#include "platform/web/BodyUpdate.h"
#include "platform/web/HtmlChunks.h"
#include "platform/web/PageScheme.h"
#include "Extensions/MarkdownStringAdditions.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QUrl>

#include <random>

#include <csignal>
#include <sys/types.h>


using namespace penwick;
using namespace penwick::test;
using platform::changedTopLevelPieces;
using platform::splitTopLevelHtml;
using platform::TopLevelPieces;

namespace {

QStringList markupOf(const TopLevelPieces& pieces)
{
    QStringList out;
    for (const platform::TopLevelPiece& piece : pieces)
        out.append(piece.html);
    return out;
}

QStringList closersOf(const TopLevelPieces& pieces)
{
    QStringList out;
    for (const platform::TopLevelPiece& piece : pieces)
        out.append(piece.closer);
    return out;
}

// The pieces a change sends, all runs together.
TopLevelPieces addedOf(const platform::TopLevelChange& change)
{
    TopLevelPieces added;
    for (const platform::TopLevelRun& run : change.runs)
        added.append(run.added);
    return added;
}

} // namespace

// The common start and end of two texts, whatever the size around the change: a text long
// enough to be compared in stretches gives what comparing one character at a time gives.
TEST(SharedEnds, GivesTheCommonStartAndEndOfTwoTexts)
{
    const auto naive = [](const QString& a, const QString& b) {
        const qsizetype shorter = std::min(a.size(), b.size());
        platform::SharedEnds same;
        while (same.start < shorter && a[same.start] == b[same.start])
            ++same.start;
        while (same.end < shorter - same.start && a[a.size() - 1 - same.end] == b[b.size() - 1 - same.end])
            ++same.end;
        return same;
    };
    QString base;
    for (int i = 0; i < 3000; ++i)
        base += QChar(char16_t(u'a' + i % 23));
    const struct {
        const char* what;
        QString a, b;
    } cases[] = {
        { "equal", base, base },
        { "a key in the middle", base, QString(base).insert(1500, QLatin1Char('x')) },
        { "a key at a stretch's edge", base, QString(base).insert(512, QLatin1Char('x')) },
        { "a key at the start", base, QLatin1Char('x') + base },
        { "a key at the end", base, base + QLatin1Char('x') },
        { "one changed", base, QString(base).replace(700, 1, QStringLiteral("Q")) },
        { "a repeated run inserted", base, QString(base).insert(23 * 40, base.left(23 * 20)) },
        { "a run removed", base, QString(base).remove(100, 1000) },
        { "short", QStringLiteral("abc"), QStringLiteral("abxc") },
        { "empty", QString(), base },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::SharedEnds fast = platform::sharedEnds(c.a.constData(), c.a.size(), c.b.constData(), c.b.size());
        const platform::SharedEnds slow = naive(c.a, c.b);
        EXPECT_EQ(fast.start, slow.start);
        EXPECT_EQ(fast.end, slow.end);
        const QByteArray a = c.a.toUtf8(), b = c.b.toUtf8();
        const platform::SharedEnds bytes = platform::sharedEnds(a.constData(), a.size(), b.constData(), b.size());
        EXPECT_EQ(bytes.start, slow.start);
        EXPECT_EQ(bytes.end, slow.end);
    }
}

TEST(BodySpan, IsWhatTheBodyTagAndTheLastEndTagEnclose)
{
    struct Case {
        const char* html;
        int start; // -1: no body
        int end;
    };
    const Case cases[] = {
        { "<html><head></head><body>text</body></html>", 25, 29 },
        { "<HTML><BODY CLASS=\"x\">text</BODY>", 22, 26 },
        { "<bodyx><body\tid=a>b</body>", 18, 19 },      // a longer tag name is no body
        { "<body data-x=\"a>b\">c</body>", 16, 20 },    // the tag ends at its first '>'
        { "<body>no end tag", 6, 16 },
        { "<body>a</body>b</body>", 6, 15 },             // up to the last end tag
        { "no body at all", -1, 0 },
        { "<body never closed", -1, 0 },
    };
    for (const Case& c : cases) {
        const std::optional<platform::BodySpan> span = platform::bodySpan(QString::fromUtf8(c.html));
        if (c.start < 0) {
            EXPECT_FALSE(span) << c.html;
            continue;
        }
        ASSERT_TRUE(span) << c.html;
        EXPECT_EQ(span->start, c.start) << c.html;
        EXPECT_EQ(span->end, c.end) << c.html;
    }
}

TEST(HtmlChunks, SplitsAfterEachTopLevelElement)
{
    struct Case {
        QString html;
        QStringList pieces;
    };
    const QList<Case> cases {
        { "", {} },
        { "just text", { "just text" } },
        { "<p>a</p>\n<p>b</p>\n", { "<p>a</p>", "\n<p>b</p>", "\n" } },
        { "<h1 id=\"x\">T</h1><hr /><p>a<br>b</p>", { "<h1 id=\"x\">T</h1>", "<hr />", "<p>a<br>b</p>" } },
        { "<!-- c --><P>x</p>", { "<!-- c -->", "<P>x</p>" } },
        { "<pre><code class=\"language-c\">if (a < b && c > d) {}\n</code></pre>", { "<pre><code class=\"language-c\">if (a < b && c > d) {}\n</code></pre>" } },
        { "<script>if (a</b) x = '</p>';</script><p>y</p>", { "<script>if (a</b) x = '</p>';</script>", "<p>y</p>" } },
        { "<p title=\"a>b\" data-x='</p>'>z</p>", { "<p title=\"a>b\" data-x='</p>'>z</p>" } },
        { "<svg><path d=\"M0 0\"/></svg><p>q</p>", { "<svg><path d=\"M0 0\"/></svg>", "<p>q</p>" } },
        { "<ul>\n<li>a</li>\n</ul>\n<!DOCTYPE x><p>3 < 4</p>", { "<ul>\n<li>a</li>\n</ul>", "\n<!DOCTYPE x>", "<p>3 < 4</p>" } },
        // An element left open by prose ends with its block.
        { "<p>Returns: {Array<string>}</p>\n<p>b</p>", { "<p>Returns: {Array<string>}</p>", "\n<p>b</p>" } },
        { "<table><tr><td>x<T>y</td></tr></table><p>z</p>", { "<table><tr><td>x<T>y</td></tr></table>", "<p>z</p>" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html.toStdString());
        const auto pieces = splitTopLevelHtml(c.html);
        ASSERT_TRUE(pieces.has_value());
        EXPECT_EQ(markupOf(*pieces), c.pieces);
        EXPECT_EQ(markupOf(*pieces).join(QString()), c.html);
        EXPECT_EQ(closersOf(*pieces).join(QString()), QString());
    }
}

TEST(HtmlChunks, AnElementLeftOpenOrAStrayEndTagCostsOnlyItsOwnBlock)
{
    struct Case {
        QString html;
        QStringList pieces;
        QStringList closers; // the end tags put after each piece
    };
    const QList<Case> cases {
        { "<p><b>x</p><p>y</p>", { "<p><b>x</p>", "<p>y</p>" }, { "</b>", "" } },
        { "<p>Use <a href=\"#x\">this <font color=red>link</p>\n<p>z</p>", { "<p>Use <a href=\"#x\">this <font color=red>link</p>", "\n<p>z</p>" },
            { "</font></a>", "" } },
        { "<ul>\n<li><em>a</li>\n<li>b</li>\n</ul>\n", { "<ul>\n<li><em>a</li>\n<li>b</li>\n</ul>", "\n" }, { "</em>", "" } },
        { "<p>a<string>b<b>c</string>d</p>", { "<p>a<string>b<b>c</string>d</p>" }, { "</b>" } },
        { "<b><i>x</b></i>", { "<b><i>x</b>", "</i>" }, { "</i>", "" } },
        // Ended by a cell, a formatting element goes no further than the cell.
        { "<table><tr><td><b>x</td></tr></table><p>y</p>", { "<table><tr><td><b>x</td></tr></table>", "<p>y</p>" }, { "", "" } },
        // An end tag with nothing to end is dropped by the parser.
        { "<p>x</b> y</string></p><p>z</p>", { "<p>x</b> y</string></p>", "<p>z</p>" }, { "", "" } },
        // End tags with nothing to end are dropped, in a table and out of it; "</p>" and "</br>"
        // make an element of their own.
        { "<table>\n<tr><td>a</td></tr>\n</tr>\n</table>\n<p>b</p>", { "<table>\n<tr><td>a</td></tr>\n</tr>\n</table>", "\n<p>b</p>" }, { "", "" } },
        { "<p>a</p></div>\n<p>b</p>", { "<p>a</p>", "</div>", "\n<p>b</p>" }, { "", "", "" } },
        { "a</p>\n<p>b</p></br>", { "a</p>", "\n<p>b</p>", "</br>" }, { "", "", "" } },
        { "<p>x</p></p>", { "<p>x</p>", "</p>" }, { "", "" } },
        { "<p>x</span></details></p>", { "<p>x</span></details></p>" }, { "" } },
        // A block element never ended ends with the line it starts on, with what it holds there.
        { "<div class=\"note\">\n<p>a</p>\n<p>b</p>", { "<div class=\"note\">", "\n<p>a</p>", "\n<p>b</p>" }, { "</div>", "", "" } },
        { "<details>\n<summary>S</summary>\n<p>x</p>\n", { "<details>", "\n<summary>S</summary>", "\n<p>x</p>", "\n" }, { "</details>", "", "", "" } },
        { "<div>a <b>bold\n<p>c</p>", { "<div>a <b>bold", "\n<p>c</p>" }, { "</b></div>", "" } },
        { "<div><section><span>x\ny</span>\nz", { "<div><section><span>x\ny</span>", "\nz" }, { "</section></div>", "" } },
        { "<div>\n<div>inner</div>\n<p>x</p>", { "<div>", "\n<div>inner</div>", "\n<p>x</p>" }, { "</div>", "", "" } },
        { "<div>open", { "<div>open" }, { "</div>" } },
        // Ended later, an element holds its lines; a block's end tag ends the blocks inside it.
        { "<div>\n<p>a</p>\n</div>\n<p>b</p>", { "<div>\n<p>a</p>\n</div>", "\n<p>b</p>" }, { "", "" } },
        { "<section><div>\n<p>x</p>\n</section><p>y</p>", { "<section><div>\n<p>x</p>\n</section>", "<p>y</p>" }, { "", "" } },
        { "<div><span><p>x</div><p>y</p>", { "<div><span><p>x</div>", "<p>y</p>" }, { "", "" } },
        { "<!-- <div> -->\n<pre><code>&lt;div&gt;\n</code></pre>", { "<!-- <div> -->", "\n<pre><code>&lt;div&gt;\n</code></pre>" }, { "", "" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html.toStdString());
        const auto pieces = splitTopLevelHtml(c.html);
        ASSERT_TRUE(pieces.has_value());
        EXPECT_EQ(markupOf(*pieces), c.pieces);
        EXPECT_EQ(closersOf(*pieces), c.closers);
        EXPECT_EQ(platform::sealedHtml(*pieces), [&] {
            QString sealed;
            for (qsizetype i = 0; i < c.pieces.size(); ++i)
                sealed += c.pieces.at(i) + c.closers.at(i);
            return sealed;
        }());
    }
}

TEST(HtmlChunks, MarkupThatDoesNotCloseInOrderIsLeftWhole)
{
    for (const QString& html : QStringList { "<p>a<p>b</p>", "<li>x", "<div/>text",
             "<plaintext>x", "<!-- never ends", "<p title=\"x>", "<script>x",
             // An open block element changes where the end tag goes; the end tag of a formatting
             // element reopened after its block ends the reopened one; an end tag with nothing
             // to end that ends another heading or leaves the body; a block's end tag that the
             // parser does not apply past a table; elements that a later start tag would end.
             "<svg><g><path></svg>", "<ul><li><b>x</li><li>y</b></li></ul>", "<h2>x</h1>", "<p>x</p></body><p>y</p>",
             "<div><table><tr><td>x</div></td></tr></table>", "<p>a\n<div>b</div>", "<li>a\n<li>b" }) {
        SCOPED_TRACE(html.toStdString());
        EXPECT_FALSE(splitTopLevelHtml(html).has_value());
    }
}

TEST(HtmlChunks, AChangeSplitsOnlyWhatDiffersAndGivesTheWholeSplit)
{
    const QString base = QStringLiteral("<h1>T</h1>\n<p>a</p>\n<p>b</p>\n<pre><code>x</code></pre>\n<p>c</p>\n");
    struct Case {
        QString before;
        QString after;
        qsizetype maxAdded; // pieces sent at most
    };
    const QList<Case> cases {
        { base, base, 0 },
        { base, QString(base).replace("<p>b</p>", "<p>b2</p>"), 1 },
        { base, base + "<p>d</p>", 2 }, // the text at the end becomes part of the new piece
        { base, "<p>z</p>\n" + base, 2 }, // the first piece gains the text before it
        { base, QString(base).remove("<p>a</p>\n"), 0 },
        { base, QString(base).replace("<p>b</p>", "<div>\n<p>b</p>\n<p>b</p>\n</div>"), 1 },
        { base, QString(base).replace("<p>a</p>\n<p>b</p>", "<p>a</p><p>b</p>"), 1 },
        { base, QString(base).replace("<pre><code>x</code></pre>", "<script>var s='</p>';</script>"), 1 },
        { base, "<p>only</p>", 1 },
        { base, QString(), 0 },
        { QString(), base, 6 },
        { "text only", "text only<p>and</p>", 1 },
        { "<p>a</p>x", "<p>a</p>y", 1 },
        { "<p>a</p><p>a</p><p>a</p>", "<p>a</p><p>a</p>", 0 }, // the same pieces on both sides of the cut
        { base, QString(base).replace("<p>", "<p class=\"x\">"), 4 }, // nothing in common but the heading and the code
        // A block element never ended costs its own block; one ended later holds what comes
        // between; an end tag put after an element left open ends it.
        { base, QString(base).replace("<p>b</p>", "<div>open"), 1 },
        { QString(base).replace("<p>a</p>", "<div>open"), QString(base).replace("<p>a</p>", "<div>open").replace("<p>c</p>", "<p>c2</p>"), 1 },
        { QString(base).replace("<p>a</p>", "<div>open"), QString(base).replace("<p>a</p>", "<div>open").replace("<p>c</p>", "</div>"), 5 },
        { QString(base).replace("<p>a</p>", "<div>open"), QString(base).replace("<p>a</p>", "<div>open").replace("<p>c</p>", "<p>c</p></tr>"), 1 },
        // A formatting element left open costs its own block.
        { base, QString(base).replace("<p>b</p>", "<p>b <b>bold</p>"), 1 },
        { QString(base).replace("<p>a</p>", "<p>a <b>bold</p>"), QString(base).replace("<p>a</p>", "<p>a <b>bold</p>").replace("<p>c</p>", "<p>c2</p>"), 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.before + " -> " + c.after).toStdString());
        const auto old = splitTopLevelHtml(c.before);
        ASSERT_TRUE(old.has_value());
        const auto whole = splitTopLevelHtml(c.after);
        const auto change = changedTopLevelPieces(*old, c.before, c.after);
        ASSERT_EQ(change.has_value(), whole.has_value());
        if (!whole)
            continue;
        const TopLevelPieces pieces = platform::withChange(*old, *change);
        EXPECT_EQ(markupOf(pieces), markupOf(*whole));
        EXPECT_EQ(closersOf(pieces), closersOf(*whole));
        EXPECT_LE(addedOf(*change).size(), c.maxAdded);
    }
}

namespace {

const QString kPage = QStringLiteral("<html><head><style>p{margin:0}</style></head><body>%1</body></html>");

QString body(int changed, const QString& extra = QString())
{
    QString html;
    for (int i = 0; i < 40; ++i)
        html += QStringLiteral("<p id=\"p%1\">paragraph %1%2</p>\n").arg(i).arg(i == changed ? QStringLiteral(" changed") : QString());
    return html + extra;
}

} // namespace

TEST_F(WebViewTest, AnUpdateRebuildsOnlyTheChangedPieces)
{
    ASSERT_TRUE(loadHtml(kPage.arg(body(-1))));
    int rebuilt = 0;
    QObject::connect(view.get(), &platform::WebView::bodyRebuilt, view.get(), [&] { ++rebuilt; });
    // Marks on nodes in the page's own world show which nodes survive an update.
    markParagraphs();
    view->setBodyHtml(kPage.arg(body(7)));
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('p7').textContent == 'paragraph 7 changed'")));
    EXPECT_EQ(rebuiltParagraphs(),
        QStringLiteral("p7"));
    EXPECT_EQ(eval(QStringLiteral("window.__penwickUpdatedNodes.map(function(e){return e.id;}).join()")).toString(), QStringLiteral("p7"));
    EXPECT_EQ(eval(QStringLiteral("document.querySelectorAll('[data-penwick-updated]').length")).toInt(), 0);

    // Insertions, removals and a change at both ends give the page a whole body would.
    const QStringList bodies { body(0, "<p id=\"end\">end</p>"), body(39), QStringLiteral("<p id=\"only\">only</p>"), body(3),
        QStringLiteral("<div>not closed"), body(5), QString() , body(-1) };
    for (const QString& next : bodies) {
        SCOPED_TRACE(next.left(60).toStdString());
        view->setBodyHtml(kPage.arg(next));
        const QString reference = parsedAlone(next);
        EXPECT_EQ(eval(QStringLiteral("document.body.innerHTML")).toString(), reference);
    }
    EXPECT_EQ(rebuilt, 0) << "every update was applied as it was sent";
}

TEST_F(WebViewTest, AnElementLeftOpenInOneBlockStillGivesAnIncrementalUpdate)
{
    const QString stray = QStringLiteral("<p id=\"s\">Returns: {Array<string>} or {number}</p>\n");
    ASSERT_TRUE(loadHtml(kPage.arg(stray + body(-1))));
    int rebuilt = 0;
    QObject::connect(view.get(), &platform::WebView::bodyRebuilt, view.get(), [&] { ++rebuilt; });
    markParagraphs();
    const QString next = stray + body(30);
    view->setBodyHtml(kPage.arg(next));
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('p30').textContent == 'paragraph 30 changed'")));
    EXPECT_EQ(rebuiltParagraphs(),
        QStringLiteral("p30"));
    const QString reference = parsedAlone(next);
    EXPECT_EQ(eval(QStringLiteral("document.body.innerHTML")).toString(), reference);
    EXPECT_EQ(rebuilt, 0);
}

TEST_F(WebViewTest, AnUnclosedInlineTagCostsOnlyItsOwnBlockAndTheUpdateEqualsAFullRender)
{
    // "<b>" and "<a>" left open in one paragraph: the engine would reopen them in every later
    // block; they stay in theirs, on a full load and on an update alike.
    const QString stray = QStringLiteral("<p id=\"s\">Use <b>bold and <a href=\"#p3\">a link</p>\n");
    ASSERT_TRUE(loadHtml(kPage.arg(stray + body(-1))));
    EXPECT_EQ(eval(QStringLiteral("document.querySelectorAll('b, a').length")).toInt(), 2);
    int rebuilt = 0;
    QObject::connect(view.get(), &platform::WebView::bodyRebuilt, view.get(), [&] { ++rebuilt; });
    markParagraphs();
    const QString next = stray + body(30);
    view->setBodyHtml(kPage.arg(next));
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('p30').textContent == 'paragraph 30 changed'")));
    EXPECT_EQ(rebuiltParagraphs(),
        QStringLiteral("p30"));
    EXPECT_EQ(rebuilt, 0);
    const QString updated = eval(QStringLiteral("document.body.innerHTML")).toString();
    EXPECT_EQ(eval(QStringLiteral("document.querySelectorAll('b, a').length")).toInt(), 2);

    // An edit in the block that holds the tags, then one that closes them.
    struct Edit {
        QString block;
        QString text;
    };
    for (const Edit& edit : { Edit { QStringLiteral("<p id=\"s\">Use <b>bolder and <a href=\"#p3\">a link</p>\n"), QStringLiteral("Use bolder and a link") },
             Edit { QStringLiteral("<p id=\"s\">Use <b>bold</b> and <a href=\"#p3\">the link</a></p>\n"), QStringLiteral("Use bold and the link") } }) {
        SCOPED_TRACE(edit.block.toStdString());
        markParagraphs();
        view->setBodyHtml(kPage.arg(edit.block + body(30)));
        ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('s').textContent == ") + platform::WebView::literal(edit.text)));
        EXPECT_EQ(rebuiltParagraphs(),
            QStringLiteral("s"));
        EXPECT_EQ(eval(QStringLiteral("document.querySelectorAll('b, a').length")).toInt(), 2);
    }
    EXPECT_EQ(rebuilt, 0);

    // The page as a full load of the same body makes it.
    const QString reference = updated;
    ASSERT_TRUE(loadHtml(kPage.arg(next)));
    EXPECT_EQ(eval(QStringLiteral("document.body.innerHTML")).toString(), reference);
}

TEST_F(WebViewTest, StrayAndUnclosedBlockTagsCostOnlyTheirOwnBlocksAndEachUpdateEqualsAFullRender)
{
    // A hand-written table with one "</tr>" too many, a "<div>" and a "<details>" never ended
    // and a stray "</p>", ahead of the paragraphs edited far from them.
    const QString slips = QStringLiteral("<table>\n<tr><td>key</td><td>value</td></tr>\n</tr>\n<tr><td>k2</td><td>v2</td></tr>\n</table>\n"
                                         "<div class=\"note\">\n<p id=\"n\">%1</p>\n"
                                         "<details>\n<summary>More</summary>\n<p id=\"d\">%2</p>\n</p>\n");
    struct Edit {
        QString body;
        QString id; // the paragraph changed
        QString text;
    };
    // Each changes one paragraph of the body before it.
    const QList<Edit> edits {
        { slips.arg("note", "details") + body(30), "p30", "paragraph 30 changed" },
        { slips.arg("note edited", "details") + body(30), "n", "note edited" },
        { slips.arg("note edited", "details edited") + body(30), "d", "details edited" },
        { slips.arg("note edited", "details edited") + body(30, "<p id=\"end\">end</p>"), "end", "end" },
    };
    int rebuilt = 0;
    QObject::connect(view.get(), &platform::WebView::bodyRebuilt, view.get(), [&] { ++rebuilt; });
    for (const bool reload : { true, false }) {
        SCOPED_TRACE(reload ? "each from a full render" : "one after another");
        ASSERT_TRUE(loadHtml(kPage.arg(slips.arg("note", "details") + body(-1))));
        for (const Edit& edit : edits) {
            SCOPED_TRACE(edit.id.toStdString());
            markParagraphs();
            view->setBodyHtml(kPage.arg(edit.body));
            ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('%1').textContent == ").arg(edit.id) + platform::WebView::literal(edit.text)));
            EXPECT_EQ(rebuiltParagraphs(), edit.id);
            const QString updated = eval(QStringLiteral("document.body.innerHTML")).toString();
            if (reload) {
                ASSERT_TRUE(loadHtml(kPage.arg(edit.body)));
                EXPECT_EQ(eval(QStringLiteral("document.body.innerHTML")).toString(), updated);
            }
        }
    }
    EXPECT_EQ(rebuilt, 0);
    // The rest of the page stays out of the elements never ended.
    EXPECT_EQ(eval(QStringLiteral("document.querySelectorAll('div p, details p').length")).toInt(), 0);
    EXPECT_EQ(eval(QStringLiteral("document.querySelectorAll('table tr').length")).toInt(), 2);
}

TEST_F(WebViewTest, APageThatReplacedOurNodesGetsTheWholeBodyBack)
{
    ASSERT_TRUE(loadHtml(kPage.arg(body(-1))));
    int rebuilt = 0;
    QObject::connect(view.get(), &platform::WebView::bodyRebuilt, view.get(), [&] { ++rebuilt; });
    view->setBodyHtml(kPage.arg(body(1)));
    eval(QStringLiteral("document.getElementById('p20').remove(); 0"));
    view->setBodyHtml(kPage.arg(body(2)));
    ASSERT_TRUE(waitUntil([&] { return rebuilt == 1; }));
    ASSERT_TRUE(waitFor(QStringLiteral("!!document.getElementById('p20') && document.getElementById('p2').textContent == 'paragraph 2 changed'")));
    EXPECT_EQ(eval(QStringLiteral("document.querySelectorAll('p').length")).toInt(), 40);
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('p1').textContent")).toString(), QStringLiteral("paragraph 1"));
}

TEST_F(WebViewTest, ABodyStillWaitingWhenANewerOneComesIsNeverPutIn)
{
    ASSERT_TRUE(loadHtml(kPage.arg(body(-1))));
    // The page notes the changed paragraph after each change to its body.
    eval(QStringLiteral("window.__shown=[];new MutationObserver(function(){window.__shown.push(Array.prototype.filter.call("
                        "document.querySelectorAll('p'),function(p){return /changed$/.test(p.textContent);}).map(function(p){return p.id;}).join());})"
                        ".observe(document.body,{childList:true});0"));
    // The first is under way when the second comes; the third comes before the second is built.
    view->setBodyHtml(kPage.arg(body(1)));
    view->setBodyHtml(kPage.arg(body(2)));
    view->setBodyHtml(kPage.arg(body(3)));
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('p3').textContent == 'paragraph 3 changed'")));
    EXPECT_EQ(eval(QStringLiteral("window.__shown.join(' ')")).toString(), QStringLiteral("p1 p3"));
    EXPECT_FALSE(view->isBodyUpdatePending());
    EXPECT_EQ(eval(QStringLiteral("document.body.innerHTML")).toString(), parsedAlone(body(3)));
}

TEST_F(WebViewTest, ASequenceOfUpdatesEndsWithThePageAFullRenderGives)
{
    ASSERT_TRUE(loadHtml(kPage.arg(body(-1))));
    int rebuilt = 0;
    QObject::connect(view.get(), &platform::WebView::bodyRebuilt, view.get(), [&] { ++rebuilt; });
    // Updates one after another with no wait between, some splittable, some not, some empty;
    // then the same again, each answered before the next.
    const QStringList bodies { body(4), body(0, QStringLiteral("<p id=\"end\">end</p>")), QStringLiteral("<div>not closed"), body(17),
        QString(), body(39), body(-1, QStringLiteral("<p>x <b>y</p><p id=\"z\">z</p>")), body(12) };
    for (const bool wait : { false, true }) {
        SCOPED_TRACE(wait ? "each answered" : "with no wait");
        for (const QString& next : bodies) {
            view->setBodyHtml(kPage.arg(next));
            if (wait)
                eval(QStringLiteral("0"));
        }
        EXPECT_EQ(eval(QStringLiteral("document.body.innerHTML")).toString(), parsedAlone(bodies.constLast()));
        const QString updated = eval(QStringLiteral("document.body.innerHTML")).toString();
        // The next sequence starts from a full load of the last body.
        ASSERT_TRUE(loadHtml(kPage.arg(bodies.constLast())));
        EXPECT_EQ(eval(QStringLiteral("document.body.innerHTML")).toString(), updated);
    }
    EXPECT_EQ(rebuilt, 0);
}

TEST_F(WebViewTest, ScriptsAfterAnUpdateRunWithItInOneTaskOnceEachInOrder)
{
    ASSERT_TRUE(loadHtml(kPage.arg(body(-1))));
    // The page notes what each script saw: the changed paragraph, and whether a microtask the
    // update's first script queued has run yet (it runs once the task ends).
    eval(QStringLiteral("window.seen = [];"
                        "window.changed = function () { return Array.prototype.filter.call(document.querySelectorAll('p'), function (p) { return / changed$/.test(p.textContent); })"
                        "    .map(function (p) { return p.id; }).join(); }; 0"));
    for (const int changed : { 3, 17, 30 }) {
        SCOPED_TRACE(changed);
        view->setBodyHtml(kPage.arg(body(changed)));
        view->runScript(QStringLiteral("window.taskOpen = true; queueMicrotask(function () { window.taskOpen = false; });"
                                       "document.documentElement.setAttribute('data-step', 'page'); seen.push('first ' + changed())"));
        // The program's world writes where the page's world reads: the order holds across worlds.
        view->runScript(QStringLiteral("document.documentElement.setAttribute('data-step', 'program')"), platform::WebView::World::Application);
        view->runScript(QStringLiteral("seen.push((taskOpen ? 'same task ' : 'later task ') + document.documentElement.getAttribute('data-step') + ' ' + changed())"));
        view->runScript(QStringLiteral("throw new Error('ends only itself')"));
        view->runScript(QStringLiteral("seen.push('last ' + changed())"));
        const QString id = QStringLiteral("p%1").arg(changed);
        EXPECT_EQ(eval(QStringLiteral("seen.splice(0).join('|')")).toString().toStdString(),
            QStringLiteral("first %1|same task program %1|last %1").arg(id).toStdString());
    }
}

TEST_F(WebViewTest, APageThatReplacedItsDocumentStillGetsTheScriptsAfterAnUpdate)
{
    ASSERT_TRUE(loadHtml(kPage.arg(body(-1))));
    int rebuilt = 0;
    QObject::connect(view.get(), &platform::WebView::bodyRebuilt, view.get(), [&] { ++rebuilt; });
    // A document opened anew by the page's own script has lost the listeners of the old one,
    // and the nodes the update knew.
    eval(QStringLiteral("document.open(); document.write('<html><body><p id=\"own\">own</p></body></html>'); document.close();"
                        "window.seen = []; 0"));
    view->setBodyHtml(kPage.arg(body(5)));
    view->runScript(QStringLiteral("seen.push('after the update')"));
    ASSERT_TRUE(waitUntil([&] { return rebuilt == 1; }));
    ASSERT_TRUE(waitFor(QStringLiteral("!!document.getElementById('p5')")));
    EXPECT_EQ(eval(QStringLiteral("seen.join('|')")).toString().toStdString(), "after the update");
}

namespace {

// Markdown whose title "Parameters" comes back far below: heading ids are given in order, so an
// edit of the first heading renames the later one, `between` paragraphs away. (The text before
// the first heading keeps the paragraph after it the same when it goes.)
QString repeatedTitle(const QString& first, int between = 500)
{
    QString text = QStringLiteral("Intro.\n\n") + first;
    for (int i = 0; i < between; ++i)
        text += QStringLiteral("Paragraph %1.\n\n").arg(i);
    return text + QStringLiteral("# Parameters\n\nThe last.\n");
}

QString rendered(const QString& markdown)
{
    return renderAsMarkdownByAddingHeaderIds(markdown, true, false);
}

// The edits of a heading whose title comes again: each changes the heading (or the pieces it
// becomes) and the later heading renamed, and nothing between.
struct HeadingEdit {
    const char* what;
    QString before, after;
    QList<std::pair<qsizetype, qsizetype>> runs; // pieces removed and added, run by run
    int paragraphsMade = 0;
};

QList<HeadingEdit> headingEdits()
{
    QString pasted;
    for (int i = 0; i < 200; ++i)
        pasted += QStringLiteral("Pasted %1.\n\n").arg(i);
    return {
        { "retitled", repeatedTitle("# Parameters\n\n"), repeatedTitle("# Parameters of a call\n\n"), { { 1, 1 }, { 1, 1 } } },
        { "removed", repeatedTitle("# Parameters\n\n"), repeatedTitle(QString()), { { 1, 0 }, { 1, 1 } } },
        { "added", repeatedTitle(QString()), repeatedTitle("# Parameters\n\n"), { { 0, 1 }, { 1, 1 } } },
        { "a key typed before it makes it a paragraph", repeatedTitle("# Parameters\n\n"), repeatedTitle("x# Parameters\n\n"), { { 1, 1 }, { 1, 1 } }, 1 },
        { "added below the first", repeatedTitle("# Parameters\n\n"), repeatedTitle("# Parameters\n\n# Parameters\n\n"), { { 0, 1 }, { 1, 1 } } },
        { "retitled with many paragraphs pasted after it", repeatedTitle("# Parameters\n\n"), repeatedTitle("# Parameters of a call\n\n" + pasted),
            { { 1, 201 }, { 1, 1 } }, 200 },
    };
}

} // namespace

TEST(HtmlChunks, ARepeatedTitleEditedSendsOnlyTheHeadingsNotWhatLiesBetween)
{
    for (const HeadingEdit& edit : headingEdits()) {
        SCOPED_TRACE(edit.what);
        const QString before = rendered(edit.before), after = rendered(edit.after);
        const auto old = splitTopLevelHtml(before);
        ASSERT_TRUE(old.has_value());
        const auto change = changedTopLevelPieces(*old, before, after);
        ASSERT_TRUE(change.has_value());
        QList<std::pair<qsizetype, qsizetype>> runs;
        for (const platform::TopLevelRun& run : change->runs) {
            runs.append({ run.removed, run.added.size() });
            for (qsizetype i = run.start; i < run.start + run.removed; ++i)
                EXPECT_FALSE(old->at(i).html.contains(QLatin1String("Paragraph"))) << old->at(i).html.toStdString();
            for (const platform::TopLevelPiece& piece : run.added)
                EXPECT_FALSE(piece.html.contains(QLatin1String("Paragraph"))) << piece.html.toStdString();
        }
        EXPECT_EQ(runs, edit.runs);
        EXPECT_EQ(markupOf(platform::withChange(*old, *change)), markupOf(*splitTopLevelHtml(after)));
    }
}

TEST(HtmlChunks, EveryLaterHeadingRenamedIsARunOfItsOwn)
{
    // A title that comes back every ten paragraphs, a hundred times; the first goes.
    const auto text = [](bool first) {
        QString markdown = QStringLiteral("Intro.\n\n") + (first ? QStringLiteral("# Event\n\n") : QString());
        for (int i = 0; i < 1000; ++i)
            markdown += (i % 10 == 9 ? QStringLiteral("# Event\n\n") : QString()) + QStringLiteral("Paragraph %1.\n\n").arg(i);
        return rendered(markdown);
    };
    const QString before = text(true), after = text(false);
    const auto old = splitTopLevelHtml(before);
    ASSERT_TRUE(old.has_value());
    const auto change = changedTopLevelPieces(*old, before, after);
    ASSERT_TRUE(change.has_value());
    ASSERT_EQ(change->runs.size(), 101);
    EXPECT_EQ(change->runs.first().removed, 1);
    EXPECT_TRUE(change->runs.first().added.isEmpty());
    for (qsizetype r = 1; r < change->runs.size(); ++r) {
        EXPECT_EQ(change->runs.at(r).removed, 1);
        ASSERT_EQ(change->runs.at(r).added.size(), 1);
        EXPECT_TRUE(change->runs.at(r).added.first().html.contains(QLatin1String("<h1")));
    }
    EXPECT_EQ(markupOf(platform::withChange(*old, *change)), markupOf(*splitTopLevelHtml(after)));
}

namespace {

// A text of blocks edited at random, among them titles of a few kinds that repeat: a title
// added, a block removed, a key typed at a block's start, a block made a title, or nothing.
class RandomTitledText {
public:
    explicit RandomTitledText(int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            m_blocks.append(i % 6 == 0 ? m_titles.at(i / 6 % 3) : QStringLiteral("Paragraph %1.").arg(i));
    }
    QString html() const { return rendered(m_blocks.join(QStringLiteral("\n\n"))); }
    void edit()
    {
        const int at = int(m_random() % uint(m_blocks.size()));
        switch (m_random() % 5) {
        case 0: m_blocks.insert(at, m_titles.at(m_random() % 3)); break;
        case 1: m_blocks.removeAt(at); break;
        case 2: m_blocks[at] = QStringLiteral("x") + m_blocks.at(at); break;
        case 3: m_blocks[at] = m_titles.at(m_random() % 3); break;
        default: break;
        }
    }

private:
    std::mt19937 m_random { 75 };
    const QStringList m_titles { "# Parameters", "## Returns", "# Example" };
    QStringList m_blocks;
};

} // namespace

TEST(HtmlChunks, RandomEditsOfRepeatedTitlesGiveTheWholeSplitInSeparateRuns)
{
    // Each change, applied to the pieces before, gives the pieces of the text after, in runs
    // apart from each other.
    RandomTitledText text(120);
    QString html = text.html();
    TopLevelPieces pieces = *splitTopLevelHtml(html);
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        text.edit();
        const QString next = text.html();
        const auto change = changedTopLevelPieces(pieces, html, next);
        ASSERT_TRUE(change.has_value());
        for (qsizetype r = 1; r < change->runs.size(); ++r)
            ASSERT_GT(change->runs.at(r).start, change->runs.at(r - 1).start + change->runs.at(r - 1).removed);
        pieces = platform::withChange(pieces, *change);
        html = next;
        ASSERT_EQ(markupOf(pieces), markupOf(*splitTopLevelHtml(html)));
    }
}

TEST_F(WebViewTest, ARepeatedTitleEditedLeavesTheNodesBetweenAndTheUpdateEqualsAFullRender)
{
    int rebuilt = 0;
    QObject::connect(view.get(), &platform::WebView::bodyRebuilt, view.get(), [&] { ++rebuilt; });
    for (const HeadingEdit& edit : headingEdits()) {
        SCOPED_TRACE(edit.what);
        // There and back: each way changes the two headings alone.
        ASSERT_TRUE(loadHtml(kPage.arg(rendered(edit.before))));
        for (const bool forth : { true, false }) {
            const QString& next = forth ? edit.after : edit.before;
            markParagraphs();
            const QString body = rendered(next);
            view->setBodyHtml(kPage.arg(body));
            EXPECT_EQ(eval(QStringLiteral("document.body.innerHTML")).toString(), parsedAlone(body));
            // Only a paragraph the edit made is new: the 500 between (and those around) are the same nodes.
            EXPECT_EQ(eval(QStringLiteral("Array.from(document.querySelectorAll('p')).filter(function(p){return !p.survivor;}).length")).toInt(),
                forth ? edit.paragraphsMade : 0);
            EXPECT_EQ(eval(QStringLiteral("Array.from(document.querySelectorAll('p')).filter(function(p){return p.survivor;}).length")).toInt(), 502);
            // The last heading renamed is new.
            EXPECT_FALSE(eval(QStringLiteral("!!document.querySelector('h1:last-of-type').survivor")).toBool());
        }
    }
    EXPECT_EQ(rebuilt, 0);
}

TEST_F(WebViewTest, RandomEditsOfRepeatedTitlesEachGiveThePageAFullRenderGives)
{
    RandomTitledText text(90);
    ASSERT_TRUE(loadHtml(kPage.arg(text.html())));
    int rebuilt = 0;
    QObject::connect(view.get(), &platform::WebView::bodyRebuilt, view.get(), [&] { ++rebuilt; });
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(step);
        text.edit();
        const QString body = text.html();
        view->setBodyHtml(kPage.arg(body));
        ASSERT_EQ(eval(QStringLiteral("document.body.innerHTML")).toString(), parsedAlone(body));
    }
    EXPECT_EQ(rebuilt, 0);
}

TEST_F(WebViewTest, AnUpdateThatOnlyRemovesOrChangesNothingKeepsLaterUpdatesInPlace)
{
    // Nothing sent for a run but its removal leaves the page's record of its pieces as the
    // program's: the edit after it, further down, replaces the right paragraph.
    const QString without5 = body(-1).remove(QStringLiteral("<p id=\"p5\">paragraph 5</p>\n"));
    const QStringList bodies { body(-1), without5, QString(without5).replace(QStringLiteral("paragraph 30<"), QStringLiteral("paragraph 30 changed<")) };
    ASSERT_TRUE(loadHtml(kPage.arg(body(-1))));
    for (const QString& next : bodies) {
        SCOPED_TRACE(next.size());
        markParagraphs();
        view->setBodyHtml(kPage.arg(next));
        EXPECT_EQ(eval(QStringLiteral("document.body.innerHTML")).toString(), parsedAlone(next));
    }
    EXPECT_EQ(rebuiltParagraphs(), QStringLiteral("p30"));
}

TEST_F(WebViewTest, FileAddressesInAnUpdateBecomeThePagesAndOnlyTheChangedPiecesAreRebuilt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile picture(folder.filePath(QStringLiteral("a.png")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly)); // a missing one shows the program's picture of one
    picture.close();
    const QString image = QUrl::fromLocalFile(folder.filePath(QStringLiteral("a.png"))).toString();
    const auto withImages = [&](int changed, const QString& extra) {
        QString html;
        for (int i = 0; i < 40; ++i)
            html += QStringLiteral("<p id=\"p%1\"><img src=\"%2\"> paragraph %1%3</p>\n")
                        .arg(i)
                        .arg(image, i == changed ? QStringLiteral(" changed") : QString());
        return html + extra;
    };
    ASSERT_TRUE(loadHtml(kPage.arg(withImages(-1, QString())), QUrl::fromLocalFile(folder.path() + QLatin1Char('/'))));
    int rebuilt = 0;
    QObject::connect(view.get(), &platform::WebView::bodyRebuilt, view.get(), [&] { ++rebuilt; });
    const QString addresses = QStringLiteral("Array.prototype.map.call(document.images,function(i){return i.getAttribute('src');})"
                                             ".filter(function(s){return !/^pwpage:/.test(s);}).length");
    EXPECT_EQ(eval(addresses).toInt(), 0) << "a loaded page names its files through its own scheme";
    markParagraphs();
    view->setBodyHtml(kPage.arg(withImages(7, QStringLiteral("<p id=\"new\"><img src=\"%1\"> new</p>\n").arg(image))));
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('new') !== null")));
    EXPECT_EQ(rebuiltParagraphs(), QStringLiteral("p7,new"));
    EXPECT_EQ(eval(QStringLiteral("document.images.length")).toInt(), 41);
    EXPECT_EQ(eval(addresses).toInt(), 0) << "and so do the pieces an update sends";
    markParagraphs();
    view->setBodyHtml(kPage.arg(withImages(20, QString())));
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('new') === null")));
    EXPECT_EQ(rebuiltParagraphs(), QStringLiteral("p7,p20"));
    EXPECT_EQ(eval(addresses).toInt(), 0);
    EXPECT_EQ(rebuilt, 0);
}

// A page process killed (the system out of memory, say) leaves an empty pane: the page comes
// back with the latest body, and later updates reach it again.
TEST_F(WebViewTest, APageWhoseProcessWasKilledComesBackWithItsLatestBody)
{
    ASSERT_TRUE(loadHtml(kPage.arg(body(-1))));
    view->setBodyHtml(kPage.arg(body(7)));
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('p7').textContent == 'paragraph 7 changed'")));
    const qint64 pid = view->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return view->page()->renderProcessPid() != pid && view->page()->renderProcessPid() > 0; }, 120000))
        << "a new page process";
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('p7') && document.getElementById('p7').textContent == 'paragraph 7 changed'")));
    EXPECT_EQ(eval(QStringLiteral("document.body.innerHTML")).toString(), parsedAlone(body(7)));
    view->setBodyHtml(kPage.arg(body(20)));
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('p20').textContent == 'paragraph 20 changed'")));
    EXPECT_EQ(eval(QStringLiteral("document.body.innerHTML")).toString(), parsedAlone(body(20)));
}

// A long line of images (the same few, over and over) changed at each key: the files the new
// body shows are looked up on the disk off the window's thread, each once, and still before the
// page asks for them: an image from a folder beside the page's own is served only once noted.
TEST_F(WebViewTest, AChangedBodyLooksUpEachFileItShowsOnceAndNotOnTheWindowsThread)
{
    const QString folder = makeImageFolder();
    const QString beside = makeImageFolder();
    ASSERT_TRUE(loadHtml(kPage.arg(body(-1)), folderUrl(folder)));
    const QString besideImage = QStringLiteral("../") + QFileInfo(beside).fileName() + QStringLiteral("/pic.png");
    QString images;
    for (int i = 0; i < 2000; ++i)
        images += QStringLiteral("<img src=\"pic.png\"><img src=\"%1\">").arg(besideImage);
    const quint64 before = platform::PageScheme::shownFileLookups();
    const quint64 beforeHere = platform::PageScheme::shownFileLookupsOnThisThread();
    view->setBodyHtml(kPage.arg(QStringLiteral("<p id=\"imgs\">") + images + QStringLiteral("</p>") + body(7)));
    ASSERT_TRUE(waitFor(QStringLiteral("document.images.length == 4000 && Array.prototype.every.call(document.images, "
                                       "function(i){return i.complete;})")));
    EXPECT_EQ(eval(QStringLiteral("Array.prototype.filter.call(document.images, function(i){return i.naturalWidth == 8;}).length")).toInt(),
        4000) << "every image shows, the one beside the folder too";
    EXPECT_EQ(platform::PageScheme::shownFileLookupsOnThisThread() - beforeHere, 0u);
    EXPECT_EQ(platform::PageScheme::shownFileLookups() - before, 2u) << "each of the two files once";
}

// A page that names many images, each once (most missing, some in the folder, some reached through
// a link, some in a folder beside it): the engine asks for each at every load and change of the
// body, and each request is answered from what was looked up with the markup, off the window's
// thread. The window's thread looks up no more files for 600 images than for none.
TEST_F(WebViewTest, RequestsForTheImagesAPageNamesLookUpNoFileOnTheWindowsThread)
{
    const QString folder = makeImageFolder();
    const QString beside = makeImageFolder();
    ASSERT_TRUE(QFile::link(beside, folder + QStringLiteral("/linked")));
    constexpr int kEach = 150;
    QString images;
    for (int i = 0; i < kEach; ++i) {
        ASSERT_TRUE(QFile::copy(folder + QStringLiteral("/pic.png"), folder + QStringLiteral("/pic-%1.png").arg(i)));
        ASSERT_TRUE(QFile::copy(beside + QStringLiteral("/pic.png"), beside + QStringLiteral("/pic-%1.png").arg(i)));
        images += QStringLiteral("<img src=\"pic-%1.png\"><img src=\"linked/pic-%1.png\"><img src=\"../%2/pic-%1.png\">"
                                 "<img src=\"missing-%1.png\">")
                      .arg(i)
                      .arg(QFileInfo(beside).fileName());
    }
    const QString allComplete = QStringLiteral("document.images.length == %1 && Array.prototype.every.call(document.images, "
                                               "function(i){return i.complete;})");
    const QString shownCount = QStringLiteral("Array.prototype.filter.call(document.images, function(i){return i.naturalWidth == 8;}).length");
    struct Step {
        const char* name;
        bool load;
        int images;
    };
    for (const Step& step : { Step { "a page of no images", true, 0 }, Step { "a page of many", true, 4 * kEach },
             Step { "its body changed", false, 4 * kEach } }) {
        SCOPED_TRACE(step.name);
        // The line of images itself changes, as when typing in it.
        const QString html = kPage.arg(QStringLiteral("<p id=\"imgs\">") + (step.images ? images : QString()) + QString::fromLatin1(step.name)
            + QStringLiteral("</p>") + body(-1));
        const quint64 before = platform::PageScheme::requestLookupsOnThisThread();
        if (step.load)
            ASSERT_TRUE(loadHtml(html, folderUrl(folder)));
        else
            view->setBodyHtml(html);
        ASSERT_TRUE(waitFor(allComplete.arg(step.images)
            + QStringLiteral(" && document.body.textContent.indexOf('%1') >= 0").arg(QLatin1String(step.name))));
        EXPECT_EQ(eval(shownCount).toInt(), 3 * step.images / 4) << "every image that is there shows";
        EXPECT_LE(platform::PageScheme::requestLookupsOnThisThread() - before, 2u) << "files looked up on the window's thread";
    }
}

// The engine gives every picture that fails to load a tree of its own for its broken icon and
// text (some 12 KB each): a picture missing when the markup was looked up shows the program's
// picture of a missing one instead, one picture asked for once, and none fails to load. One that
// handles its own failure keeps it; one written since shows itself with the next change around it.
TEST_F(WebViewTest, MissingPicturesShowOnePictureOfTheirOwnAndNoneFailsToLoad)
{
    const QString folder = makeImageFolder();
    QString missing;
    for (int i = 0; i < 400; ++i)
        missing += QStringLiteral("<img src=\"missing-%1.png\" alt=\"a\"><img src=\"same.png\" alt=\"a\">").arg(i);
    const auto page = [&](const QString& last) {
        return kPage.arg(QStringLiteral("<p>") + missing + QStringLiteral("</p>\n<p><img id=\"real\" src=\"pic.png\"></p>\n"
                                                                          "<p><img id=\"handled\" src=\"gone.png\" "
                                                                          "onerror=\"window.failed=(window.failed||0)+1\"></p>\n"
                                                                          "<p><img id=\"later\" src=\"later.png\"></p>\n<p>")
            + last + QStringLiteral("</p>\n"));
    };
    const QString loaded = QStringLiteral("document.images.length == 803 && Array.prototype.every.call(document.images, "
                                          "function(i){return i.complete;})");
    const QString widths = QStringLiteral("Array.prototype.filter.call(document.images, function(i){return i.naturalWidth == %1;}).length");
    ASSERT_TRUE(loadHtml(page(QStringLiteral("first")), folderUrl(folder)));
    ASSERT_TRUE(waitFor(loaded + QStringLiteral(" && window.failed == 1")));
    EXPECT_EQ(eval(widths.arg(0)).toInt(), 1) << "pictures that failed to load: only the one that handles it";
    EXPECT_EQ(eval(widths.arg(16)).toInt(), 801) << "the missing ones show the picture of a missing one";
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('real').naturalWidth")).toInt(), 8);
    EXPECT_EQ(eval(QStringLiteral("document.images[0].alt")).toString(), QStringLiteral("a"));
    EXPECT_EQ(eval(QStringLiteral("new Set(Array.prototype.filter.call(document.images, function(i){return i.naturalWidth == 16;})"
                                  ".map(function(i){return i.currentSrc;})).size"))
                  .toInt(),
        1) << "one picture for them all";

    ASSERT_TRUE(QFile::copy(folder + QStringLiteral("/pic.png"), folder + QStringLiteral("/later.png")));
    view->setBodyHtml(page(QStringLiteral("second")));
    ASSERT_TRUE(waitFor(QStringLiteral("document.body.textContent.indexOf('second') >= 0 && ") + loaded));
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('later').naturalWidth == 8")));
    EXPECT_EQ(eval(widths.arg(16)).toInt(), 800);
}
