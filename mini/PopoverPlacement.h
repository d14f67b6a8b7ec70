#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace penwick {

// Where the popover opens beside its anchor (the tray icon, or the pointer that clicked it) so
// that it leaves the anchor clear, inside `area` (the screen less the panels that keep room for
// themselves): on the side facing away from the screen edge nearest the anchor, where the panel
// is (below for a panel at the top, above for one at the bottom, beside for one at a side), else
// below, above, right or left, whichever fits first. Where none fits, the side with the most
// room, kept inside the area.
QPoint popoverPosition(const QRect& anchor, const QSize& size, const QRect& area);

// The anchor for a click known only by its point: about a tray icon's size around it.
QRect pointerAnchor(const QPoint& pointer);

} // namespace penwick
