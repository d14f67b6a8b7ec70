// Word and character counts of text and of rendered pages, and the scroll position sync.
#include "../webview/WebViewFixture.h"

#include "preview/BasePreviewController.h"
#include "preview/PageTextCount.h"
#include "preview/ScrollSync.h"
#include "preview/TextCount.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QThreadPool>

#include <iterator>
#include <memory>
#include <utility>
#include <string>
#include <vector>

using namespace penwick;
using namespace penwick::test;

TEST(TextCount, StringCounts)
{
    struct Case {
        QString text;
        uint64_t words, characters, nonSpace;
    };
    const Case cases[] = {
        { QString(), 0, 0, 0 },
        { QStringLiteral("\n\n"), 0, 0, 0 },
        { QStringLiteral("one two\nthree"), 3, 12, 11 },
        { QStringLiteral("one\u00A0two"), 2, 7, 6 }, // a no-break space is white space
        { QStringLiteral("don't stop 3.14"), 3, 15, 13 },
        { QStringLiteral("a, b; c!"), 3, 8, 6 },
        { QStringLiteral("\U0001F600"), 0, 2, 2 }, // one emoji: two UTF-16 units
        { QStringLiteral("l1\r\nl2\u2028l3\u2029l4\u0085"), 4, 8, 8 },
        { QStringLiteral("\t tab "), 1, 6, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TextCount::numberOfWords(c.text), c.words);
        EXPECT_EQ(TextCount::lengthWithoutNewlines(c.text), c.characters);
        EXPECT_EQ(TextCount::lengthWithoutWhitespacesAndNewlines(c.text), c.nonSpace);
    }
}

TEST(TextCount, DomTreeWalks)
{
    struct Case {
        const char* json;
        DOMNodeTextCount count;
    };
    const Case cases[] = {
        { R"(["", ["HTML", ["HEAD", ["TITLE", "a title"]], ["BODY", ["P", "Hello ", ["CODE", "two words"], " world"]]]])", { 3, 21, 18 } },
        { R"(["", ["BODY", ["PRE", ["CODE", "x = 1\ny = 2"]]]])", { 0, 10, 6 } },
        { R"(["", ["BODY", ["STYLE", "p { }"], ["SCRIPT", "var a;"], ["P", "ok"]]])", { 1, 2, 2 } },
        { R"(["", ["BODY", ["P", ["CODE"], "x"]]])", { 1, 1, 1 } },
        { R"(["", ["BODY", ["code", "a b"]]])", { 1, 3, 2 } },
        { R"(["", ["BODY", ["TITLE", "injected title"], ["P", "x"]]])", { 1, 1, 1 } }, // a title moved into the body
        // one text the page's parser cut into several nodes
        { R"(["", ["BODY", ["P", "abc", "def", "gh i"], ["P", "x", ["B", "y"], "z"]]])", { 5, 13, 12 } },
        { "null", { 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonDocument doc = QJsonDocument::fromJson(c.json);
        EXPECT_EQ(TextCount::countDomTree(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue()), c.count);
    }
}

TEST_F(WebViewTest, PageCounts)
{
    BasePreviewController controller;
    controller.setPreviewView(view.get());
    struct Case {
        const char* body;
        uint64_t words, characters;
    };
    const Case cases[] = {
        { "<p>Hello <code>two words</code> world</p>", 3, 21 },
        { "<pre><code>x = 1\ny = 2</code></pre>", 0, 10 },
        { "<style>p { color: red }</style><script>var a = 1;</script><!-- a comment --><p>ok</p>", 1, 2 },
        { "<p><code></code>x</p>", 1, 1 },
    };
    // One word longer than a text node of the page holds.
    const QByteArray longWord = "<p>" + QByteArray(200000, 'a') + "</p>";
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back({ longWord.constData(), 1, 200000 });
    for (const Case& c : all) {
        SCOPED_TRACE(std::string(c.body).substr(0, 80));
        ASSERT_TRUE(loadHtml(QStringLiteral("<html><head><title>Not counted</title></head><body>%1</body></html>").arg(QLatin1String(c.body))));
        DOMNodeTextCount count;
        bool answered = false;
        controller.textCount([&](const DOMNodeTextCount& result) {
            count = result;
            answered = true;
        });
        ASSERT_TRUE(waitUntil([&] { return answered; }));
        EXPECT_EQ(count.words, c.words);
        EXPECT_EQ(count.characters, c.characters);
    }
}

// The page's side of the count, as its script behaves: the body's top-level nodes keep their
// number while unchanged; a changed or new one gets the next number and is sent whole once.
struct CountedPage {
    QString token = QStringLiteral("page1");
    std::vector<std::pair<qint64, int>> body; // number (0 until sent), words
    qint64 next = 1;

    void put(std::size_t at, int words) { body.insert(body.begin() + qsizetype(at), { 0, words }); }
    QString answer()
    {
        QJsonArray out;
        qint64 from = 0, to = -1;
        const auto flush = [&] {
            if (to >= from)
                out.append(from == to ? QJsonValue(double(from)) : QJsonValue(QJsonArray { double(from), double(to) }));
            to = -1;
        };
        for (auto& [id, words] : body) {
            if (id) {
                if (to >= 0 && id == to + 1) {
                    to = id;
                } else {
                    flush();
                    from = to = id;
                }
                continue;
            }
            flush();
            id = next++;
            QStringList text;
            for (int w = 0; w < words; ++w)
                text << QStringLiteral("w%1").arg(w);
            out.append(QJsonObject { { QStringLiteral("i"), double(id) },
                { QStringLiteral("t"), QJsonArray { QStringLiteral("P"), text.join(u' ') } } });
        }
        flush();
        const QJsonObject answer { { QStringLiteral("p"), token },
            { QStringLiteral("o"), QJsonArray { QString(), QJsonArray { QStringLiteral("HTML"), QJsonArray { QStringLiteral("HEAD"), QJsonArray { QStringLiteral("TITLE"), QStringLiteral("not counted") } }, QJsonArray { QStringLiteral("BODY") } } } },
            { QStringLiteral("b"), out } };
        return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    }
    uint64_t words() const
    {
        uint64_t sum = 0;
        for (const auto& node : body)
            sum += uint64_t(node.second);
        return sum;
    }
};

// Edits anywhere in a page of many nodes (changes, insertions, removals), for long enough that
// the nodes gone from the body are tidied away several times: each count is the sum over the
// body as it stands, and what is kept stays in proportion to the body.
TEST(PageTextCount, CountsAfterEditsAreTheSumOverTheBody)
{
    CountedPage page;
    for (std::size_t i = 0; i < 300; ++i)
        page.put(i, int(i % 7));
    PageTextCount counter;
    ASSERT_EQ(counter.count(page.answer()).value_or(DOMNodeTextCount {}).words, page.words());
    uint32_t seed = 7;
    const auto random = [&](std::size_t below) {
        seed = seed * 1103515245u + 12345u;
        return std::size_t((seed >> 8) % below);
    };
    for (int edit = 0; edit < 3000; ++edit) {
        const std::size_t at = random(page.body.size());
        switch (edit % 4) {
        case 0: // typing in a node: it comes again with a new number
        case 1:
            page.body.erase(page.body.begin() + qsizetype(at));
            page.put(at, int(random(9)));
            break;
        case 2:
            page.put(at, int(random(5)));
            break;
        default:
            page.body.erase(page.body.begin() + qsizetype(at));
            break;
        }
        // Several edits between two counts now and then.
        if (edit % 5 == 4)
            continue;
        const std::optional<DOMNodeTextCount> count = counter.count(page.answer());
        ASSERT_TRUE(count) << edit;
        ASSERT_EQ(count->words, page.words()) << edit;
        ASSERT_LE(counter.keptNodes(), 2 * qsizetype(page.body.size()) + 1024 + 5) << edit;
    }
}

// Numbers this side was never given (another counter's page) make it start again from
// nothing: no count until the page's side resets and sends every node.
TEST(PageTextCount, UnknownNodesGiveNoCountUntilThePageStartsAgain)
{
    CountedPage page;
    for (std::size_t i = 0; i < 10; ++i)
        page.put(i, 2);
    PageTextCount counter;
    ASSERT_TRUE(counter.count(page.answer()));
    // A node sent whole again under a number already given.
    CountedPage again = page;
    again.body[4].first = 0;
    again.next = 3;
    EXPECT_FALSE(counter.count(again.answer()));
    ASSERT_EQ(counter.count(CountedPage(page).answer()), std::nullopt) << "what it had is forgotten";
    PageTextCount second;
    CountedPage other = page;
    for (auto& node : other.body)
        node.first = 0;
    other.next = 1;
    ASSERT_TRUE(second.count(other.answer()));
    other.put(3, 5); // counted by someone else meanwhile
    (void)other.answer();
    other.put(0, 1);
    EXPECT_FALSE(second.count(other.answer()));
    CountedPage fresh;
    fresh.token = QStringLiteral("page2");
    fresh.body = other.body;
    for (auto& node : fresh.body)
        node.first = 0;
    EXPECT_EQ(second.count(fresh.answer()).value_or(DOMNodeTextCount {}).words, other.words());
}

// After the first count only changed nodes are walked again; whatever changes the page (an
// update, a page script editing text deep inside, moving or removing nodes, a new page, another
// counter), the count is the one a full walk of the page gives.
TEST_F(WebViewTest, CountsAfterChangesMatchAFullWalk)
{
    BasePreviewController controller;
    controller.setPreviewView(view.get());
    const auto count = [&](BasePreviewController& counter) {
        DOMNodeTextCount result;
        bool answered = false;
        counter.textCount([&](const DOMNodeTextCount& c) {
            result = c;
            answered = true;
        });
        EXPECT_TRUE(waitUntil([&] { return answered; }));
        return result;
    };
    const auto fullWalk = [&] {
        const QVariant json = eval(TextCount::domTreeScript(), platform::WebView::World::Application);
        return TextCount::countDomTree(QJsonValue(QJsonDocument::fromJson(json.toString().toUtf8()).array()));
    };
    QString paragraphs;
    for (int i = 0; i < 30; ++i)
        paragraphs += QStringLiteral("<p id=\"p%1\">word %1 <code>x y</code></p>\n").arg(i);
    ASSERT_TRUE(loadHtml(QStringLiteral("<html><head><title>t</title></head><body>%1<pre><code>a b</code></pre></body></html>").arg(paragraphs)));
    EXPECT_EQ(count(controller), fullWalk());
    const QStringList changes {
        QStringLiteral("document.getElementById('p3').firstChild.data='three more words '"),
        QStringLiteral("document.getElementById('p4').querySelector('code').remove()"),
        QStringLiteral("document.body.appendChild(document.getElementById('p0'))"),
        QStringLiteral("(function(){var p=document.getElementById('p5');p.remove();p.textContent='moved and changed';document.body.insertBefore(p,document.body.firstChild);})()"),
        QStringLiteral("document.getElementById('p6').remove()"),
        QStringLiteral("document.body.insertAdjacentHTML('beforeend','<p>new <b>bold words</b></p>text at the end')"),
        QStringLiteral("document.body.lastChild.data='changed text at the end'"),
        QStringLiteral("document.body.innerHTML='<p>all new</p>'"),
    };
    for (const QString& change : changes) {
        SCOPED_TRACE(change.toStdString());
        eval(change + QStringLiteral(";0"));
        EXPECT_EQ(count(controller), fullWalk());
    }
    // Body updates (the first one finds the page's own edit and puts the body in whole).
    view->setBodyHtml(QStringLiteral("<p>one two</p>\n<p>three</p>"));
    ASSERT_TRUE(waitFor(QStringLiteral("document.body.textContent == 'one two\\nthree'")));
    EXPECT_EQ(count(controller).words, 3u);
    view->setBodyHtml(QStringLiteral("<p>one two</p>\n<p>three four</p>"));
    EXPECT_EQ(count(controller).words, 4u);
    // Another counter of the same page, and a new page.
    BasePreviewController other;
    other.setPreviewView(view.get());
    EXPECT_EQ(count(other).words, 4u);
    EXPECT_EQ(count(controller).words, 4u);
    ASSERT_TRUE(loadHtml(QStringLiteral("<html><body><p>a b c d e</p></body></html>")));
    EXPECT_EQ(count(controller).words, 5u);
}

// The page's answer is read and counted on a worker, not in the window's thread: with every
// worker held, the answer has come (a later script has answered) but the count has not; once
// the workers are free it comes, and it is right.
TEST_F(WebViewTest, CountIsMadeOffTheWindowsThread)
{
    BasePreviewController controller;
    controller.setPreviewView(view.get());
    ASSERT_TRUE(loadHtml(QStringLiteral("<html><body><p>one two <code>x y</code></p><pre><code>a b</code></pre><p>three</p></body></html>")));
    QThreadPool* pool = QThreadPool::globalInstance();
    const int workers = pool->maxThreadCount();
    // The workers own the semaphores with the test: a worker woken by the gate may still be
    // inside acquire() when the test has already returned.
    const auto started = std::make_shared<QSemaphore>();
    const auto gate = std::make_shared<QSemaphore>();
    bool open = false;
    const auto openGate = [&] {
        if (!std::exchange(open, true))
            gate->release(workers);
    };
    const auto openAtTheEnd = qScopeGuard(openGate);
    for (int i = 0; i < workers; ++i) {
        pool->start([started, gate] {
            started->release();
            gate->acquire();
        });
    }
    // The events go on meanwhile: a task the page's work left in the pool may need this thread.
    ASSERT_TRUE(waitUntil([&] { return started->available() >= workers; }, 60000));
    DOMNodeTextCount count;
    bool answered = false;
    controller.textCount([&](const DOMNodeTextCount& result) {
        count = result;
        answered = true;
    });
    EXPECT_EQ(eval(QStringLiteral("1 + 1")).toInt(), 2); // answered after the count's script
    EXPECT_FALSE(answered);
    openGate();
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_EQ(count.words, 4u);
    EXPECT_EQ(count.characters, 19u);
}

TEST_F(WebViewTest, ScrollSyncMapsTheEditorRangeOntoThePage)
{
    ASSERT_TRUE(loadHtml(QStringLiteral("<html><body style=\"margin:0\"><div style=\"height:5000px\"></div></body></html>")));
    const int range = eval(QStringLiteral("document.documentElement.scrollHeight - window.innerHeight")).toInt();
    ASSERT_GT(range, 1000);
    QPlainTextEdit editor;
    editor.resize(400, 300);
    editor.show();
    struct Case {
        const char* what;
        int lines;
        int position; // 0 top, 1 middle, 2 end
        double expected;
    };
    const Case cases[] = {
        { "shorter than its view", 3, 2, 0.0 },
        { "at its end", 500, 2, 1.0 },
        { "halfway", 500, 1, 0.5 },
        { "at its top", 500, 0, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList lines;
        for (int i = 0; i < c.lines; ++i)
            lines << QStringLiteral("line %1").arg(i);
        editor.setPlainText(lines.join(QLatin1Char('\n')));
        QScrollBar* bar = editor.verticalScrollBar();
        bar->setValue(c.position == 2 ? bar->maximum() : c.position == 1 ? bar->maximum() / 2 : 0);
        eval(QStringLiteral("window.scrollTo(0, 123)"));
        ScrollSync::syncScrollerWithTextView(*view, editor);
        const double expected = c.position == 1 ? double(bar->maximum() / 2) / bar->maximum() * range : c.expected * range;
        EXPECT_NEAR(eval(QStringLiteral("window.scrollY")).toDouble(), expected, 1.0);
    }
    EXPECT_EQ(ScrollSync::ratio(0, 0), 0.0);
    EXPECT_EQ(ScrollSync::ratio(5, 10), 0.5);
}
