#pragma once

#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class QWebEngineView;

namespace penwick::test {

// Puts the pointer over `at` (a point of the view), as a person's hand would.
using PointerMove = std::function<void(QPoint at)>;

// Waits until the page of `view` takes mouse input: moves the pointer to `at` (with `move`; by
// default a move event sent to the view's input widget) and, after each move, asks the page
// whether a listener of the program's own world (out of the page scripts' reach) counted it,
// moving again while it did not. A page drops input until it has been shown once; a move
// counted means a click that follows is taken. Counted in answers of the page, never in time;
// false when the page took no move within `rounds` answers (or the 120 s safety bound).
bool waitForPointerInput(QWebEngineView* view, QPoint at, const PointerMove& move = {}, int rounds = 500);

// The middle of the first element matching `selector` (scrolled into view first), in the
// view's coordinates; none when there is no such element.
std::optional<QPoint> elementCentre(QWebEngineView* view, const QString& selector);

// Once the page takes mouse input, presses and releases the left button on the middle of the
// first element matching `selector`: one click. False when there is no such element or the
// page took no input.
bool clickInPage(QWebEngineView* view, const QString& selector);

} // namespace penwick::test
