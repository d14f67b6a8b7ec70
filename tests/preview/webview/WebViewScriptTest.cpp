// Scripts run in issue order across both worlds, a throw ends only its script, results come
// back typed, and nothing is called back once the view is gone.
#include "WebViewFixture.h"

#include "platform/web/ScriptText.h"

using namespace penwick;
using namespace penwick::test;
using World = platform::WebView::World;

TEST_F(WebViewTest, ScriptsAlternatingWorldsRunInIssueOrder)
{
    ASSERT_TRUE(loadHtml(QStringLiteral("<html><body><ol id=\"log\"></ol></body></html>")));
    // Counts callbacks; each callback checks that it equals its own index, so any callback
    // arriving out of issue order fails.
    int answered = 0;
    QString expected;
    // Even i runs in the Page world and odd i in the Application world. Each script appends an li
    // holding i and ends with the expression i, which is its result.
    for (int i = 0; i < 100; ++i) {
        // Grows to "0,1,2,...,99,", the text the list must read at the end.
        expected += QString::number(i) + QLatin1Char(',');
        view->runScript(QStringLiteral("var li = document.createElement('li'); li.textContent = '%1';"
                                       "document.getElementById('log').appendChild(li); %1")
                            .arg(i),
            i % 2 ? World::Application : World::Page, [&answered, i](const QVariant& v) {
                EXPECT_EQ(v.toInt(), i);
                EXPECT_EQ(answered, i) << "callbacks come in issue order";
                ++answered;
            });
    }
    ASSERT_TRUE(waitUntil([&] { return answered == 100; }));
    // The list's order in the page shows that the scripts themselves ran in issue order, not only
    // their callbacks.
    EXPECT_EQ(eval(QStringLiteral("Array.from(document.querySelectorAll('li')).map(function(e){return e.textContent + ',';}).join('')"))
                  .toString(),
        expected);
}

TEST_F(WebViewTest, AThrowingScriptEndsOnlyItselfAndResultsKeepTheirType)
{
    ASSERT_TRUE(loadHtml(QStringLiteral("<html><body><script>function twice(x) { return 2 * x; }</script></body></html>")));
    // The function is undefined, so the script throws; its result is a null or invalid QVariant.
    const QVariant missing = eval(QStringLiteral("functionThePageLacks('a')"));
    EXPECT_TRUE(missing.isNull() || !missing.isValid());
    // A later script still runs on the same page.
    EXPECT_EQ(eval(QStringLiteral("twice(21)")).toInt(), 42);

    struct Case {
        const char* script;
        World world;
        QMetaType::Type type;
        QVariant value;
    };
    // `type` only picks the branch below. JS numbers come back as Double, so both twice(2.5) and
    // the integral 3 compare as doubles.
    const Case cases[] = {
        { "twice(2.5)", World::Page, QMetaType::Double, 5.0 },
        { "'it' + \"'s\"", World::Application, QMetaType::QString, QStringLiteral("it's") },
        { "({a: 1, b: 'two'})", World::Page, QMetaType::QVariantMap, QVariantMap { { "a", 1 }, { "b", QStringLiteral("two") } } },
        { "typeof twice", World::Application, QMetaType::QString, QStringLiteral("undefined") }, // page globals stay out of reach
        { "var declared = 3; declared", World::Page, QMetaType::Double, 3.0 },
        { "declared", World::Page, QMetaType::Double, 3.0 }, // declarations stay globals
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const QVariant v = eval(QString::fromUtf8(c.script), c.world);
        // Maps are compared field by field, reading "a" through toInt(), since its number also
        // comes back as a Double.
        if (c.type == QMetaType::QVariantMap) {
            EXPECT_EQ(v.toMap().value("a").toInt(), 1);
            EXPECT_EQ(v.toMap().value("b").toString(), QStringLiteral("two"));
        } else {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(ScriptText, LiteralsEscapeOnlyWhatBreaksAQuotedString)
{
    struct Case {
        QString text;
        QString literal;
    };
    // Single quotes, backslashes, \n, \r, U+2028 and U+2029 are escaped; double quotes and
    // non-ASCII letters pass unchanged, and an empty string gives ''.
    const Case cases[] = {
        { QStringLiteral("/Users/me/notes"), QStringLiteral("'/Users/me/notes'") },
        { QString(), QStringLiteral("''") },
        { QStringLiteral("it's"), QStringLiteral("'it\\'s'") },
        { QStringLiteral("a\\b"), QStringLiteral("'a\\\\b'") },
        { QStringLiteral("l1\nl2\rl3\u2028l4\u2029"), QStringLiteral("'l1\\nl2\\rl3\\u2028l4\\u2029'") },
        { QStringLiteral("\"double\" é"), QStringLiteral("'\"double\" é'") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ScriptText::literal(c.text), c.literal) << c.text.toStdString();
}

TEST_F(WebViewTest, LiteralsRoundTripThroughThePage)
{
    ASSERT_TRUE(loadHtml(QStringLiteral("<html><body></body></html>")));
    // The string tries to close the quote and set window.hit. It also carries a backslash, both
    // quote kinds, line breaks, a closing script tag and a character outside the BMP.
    const QString nasty = QStringLiteral("'); window.hit = 1; (' \\ \" \n \r \u2028 \u2029 </script> \U0001F600");
    // Both literal() and json() must evaluate back to the exact string.
    EXPECT_EQ(eval(platform::WebView::literal(nasty)).toString(), nasty);
    EXPECT_EQ(eval(platform::ScriptText::json(nasty)).toString(), nasty);
    // window.hit stays undefined, so the injected statement never ran.
    EXPECT_EQ(eval(QStringLiteral("typeof window.hit")).toString(), QStringLiteral("undefined"));
}

TEST_F(WebViewTest, AViewDestroyedWithScriptsOutstandingCallsNothing)
{
    ASSERT_TRUE(loadHtml(QStringLiteral("<html><body></body></html>")));
    int called = 0;
    // i % 3 sends i = 0, 3, 6, ... to the Application world and the rest to the Page world, 20
    // scripts in all.
    for (int i = 0; i < 20; ++i)
        view->runScript(QStringLiteral("%1").arg(i), i % 3 ? World::Page : World::Application, [&called](const QVariant&) { ++called; });
    // Any callback run before destruction is counted here, so only a later call would change the
    // count.
    const int beforeDestruction = called;
    view.reset();
    EXPECT_EQ(called, beforeDestruction);
    // A round trip through the engine in another view: any late answer would have arrived by then.
    platform::WebView other;
    bool loaded = false;
    QObject::connect(&other, &platform::WebView::pageLoadFinished, &other, [&](bool) { loaded = true; });
    other.loadHtml(QStringLiteral("<p>x</p>"));
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 120000));
    bool answered = false;
    other.runScript(QStringLiteral("1"), World::Page, [&](const QVariant&) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_EQ(called, beforeDestruction);
}
