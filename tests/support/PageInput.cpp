#include "PageInput.h"

#include "TestSupport.h"
#include "platform/web/WebView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

namespace penwick::test {

namespace {

constexpr int kSafetyMs = 120000;

// The moves counted in the page; installs the counter on the first call in a document.
const QString kMovesCounted = QStringLiteral(
    "(function () { if (window.__pointerMoves === undefined) { window.__pointerMoves = 0;"
    " window.addEventListener('mousemove', function () { window.__pointerMoves++; }, true); }"
    " return window.__pointerMoves; })()");

// What `script` gives in the program's own world, or in the page's; none without an answer
// by `deadline`. A platform::WebView runs it in order with the scripts it was given.
std::optional<QVariant> answer(QWebEngineView* view, const QString& script, bool ownWorld, QDeadlineTimer deadline)
{
    auto value = std::make_shared<std::optional<QVariant>>();
    const auto take = [value](const QVariant& result) { *value = result; };
    if (auto* web = qobject_cast<platform::WebView*>(view))
        web->runScript(script, ownWorld ? platform::WebView::World::Application : platform::WebView::World::Page, take);
    else
        view->page()->runJavaScript(script, ownWorld ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld, take);
    waitUntil([&] { return value->has_value(); }, int(std::max<qint64>(0, deadline.remainingTime())));
    return *value;
}

QWidget* inputWidget(QWebEngineView* view)
{
    return view->focusProxy() ? view->focusProxy() : view;
}

void sendMove(QWebEngineView* view, QPoint at)
{
    QWidget* target = inputWidget(view);
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

bool waitForPointerInput(QWebEngineView* view, QPoint at, const PointerMove& move, int rounds)
{
    const QDeadlineTimer deadline(kSafetyMs);
    const std::optional<QVariant> first = answer(view, kMovesCounted, true, deadline);
    if (!first)
        return false;
    const int before = first->toInt();
    for (int round = 0; round < rounds && !deadline.hasExpired(); ++round) {
        // Beside the point, then on it: a move to where the pointer already is may be no move.
        const QPoint beside = at + QPoint(round % 2 ? 1 : -1, 0);
        if (move) {
            move(beside);
            move(at);
        } else {
            sendMove(view, beside);
            sendMove(view, at);
        }
        const std::optional<QVariant> now = answer(view, kMovesCounted, true, deadline);
        if (now && now->toInt() > before)
            return true;
    }
    return false;
}

std::optional<QPoint> elementCentre(QWebEngineView* view, const QString& selector)
{
    const std::optional<QVariant> at = answer(view,
        QStringLiteral("(function () { var e = document.querySelector(%1); if (!e) return [];"
                       " e.scrollIntoView({ block: 'center' }); var b = e.getBoundingClientRect();"
                       " return [b.left + b.width / 2, b.top + b.height / 2]; })()")
            .arg(platform::WebView::literal(selector)),
        false, QDeadlineTimer(kSafetyMs));
    const QVariantList xy = at ? at->toList() : QVariantList();
    if (xy.size() != 2)
        return std::nullopt;
    return QPoint(qRound(xy.at(0).toDouble()), qRound(xy.at(1).toDouble()));
}

bool clickInPage(QWebEngineView* view, const QString& selector)
{
    const std::optional<QPoint> near = elementCentre(view, selector);
    if (!near || !waitForPointerInput(view, *near))
        return false;
    // Where it is now that the page has been shown.
    const std::optional<QPoint> at = elementCentre(view, selector);
    if (!at)
        return false;
    QTest::mouseClick(inputWidget(view), Qt::LeftButton, {}, *at);
    return true;
}

} // namespace penwick::test
