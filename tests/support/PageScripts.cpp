/*
 * Runs scripts in a platform::WebView and waits for their answers by spinning the event loop;
 * evaluate and waitForScript build on scriptAnswer, and clickElement hands an id to clickInPage as
 * a selector.
 */
#include "PageScripts.h"

#include "PageInput.h"
#include "TestSupport.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace penwick::test {

std::optional<QVariant> scriptAnswer(platform::WebView* view, const QString& script, platform::WebView::World world,
    QDeadlineTimer deadline)
{
    // Shared with the callback, which may still come after this returns.
    auto answer = std::make_shared<std::optional<QVariant>>();
    view->runScript(script, world, [answer](const QVariant& value) { *answer = value; });
    // remainingTime is clamped at zero, so an expired deadline still gets one check of the answer
    // before giving up.
    waitUntil([&] { return answer->has_value(); }, int(std::max<qint64>(0, deadline.remainingTime())));
    return *answer;
}

QVariant evaluate(platform::WebView* view, const QString& script, platform::WebView::World world, int timeoutMs)
{
    const std::optional<QVariant> answer = scriptAnswer(view, script, world, QDeadlineTimer(timeoutMs));
    EXPECT_TRUE(answer.has_value()) << "no answer within " << timeoutMs << " ms to: " << script.toStdString();
    return answer.value_or(QVariant());
}

bool waitForScript(platform::WebView* view, const QString& condition, platform::WebView::World world, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Runs at least once, even with a zero bound; a false answer is asked again at once, on the
    // same deadline.
    do {
        const std::optional<QVariant> answer = scriptAnswer(view, condition, world, deadline);
        if (answer && answer->toBool())
            return true;
    } while (!deadline.hasExpired());
    return false;
}

bool clickElement(platform::WebView* view, const QString& id)
{
    return clickInPage(view, QLatin1Char('#') + id);
}

} // namespace penwick::test
