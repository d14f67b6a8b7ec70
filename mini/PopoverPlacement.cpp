#include "PopoverPlacement.h"

#include <algorithm>
#include <array>
#include <utility>

namespace penwick {

namespace {

enum class Side { Below, Above, Right, Left };

// Kept inside [low, high] where it fits, else at `low`.
int slide(int position, int length, int low, int high)
{
    return std::max(low, std::min(position, high - length + 1));
}

// The popover on one side of the anchor, slid along that side to stay in the area (and moved
// further from the anchor when that keeps it in); whether it then lies wholly inside.
QRect placed(Side side, const QRect& anchor, const QSize& size, const QRect& area, bool* fits)
{
    const int w = size.width(), h = size.height();
    QPoint at;
    switch (side) {
    case Side::Below:
        at = { anchor.center().x() - w / 2, std::max(anchor.bottom() + 1, area.top()) };
        break;
    case Side::Above:
        at = { anchor.center().x() - w / 2, std::min(anchor.top() - h, area.bottom() + 1 - h) };
        break;
    case Side::Right:
        at = { std::max(anchor.right() + 1, area.left()), anchor.center().y() - h / 2 };
        break;
    case Side::Left:
        at = { std::min(anchor.left() - w, area.right() + 1 - w), anchor.center().y() - h / 2 };
        break;
    }
    if (side == Side::Below || side == Side::Above)
        at.setX(slide(at.x(), w, area.left(), area.right()));
    else
        at.setY(slide(at.y(), h, area.top(), area.bottom()));
    const QRect rect(at, size);
    *fits = area.contains(rect);
    return rect;
}

// The room between the anchor and the area's edge on that side.
int room(Side side, const QRect& anchor, const QRect& area)
{
    switch (side) {
    case Side::Below:
        return area.bottom() - anchor.bottom();
    case Side::Above:
        return anchor.top() - area.top();
    case Side::Right:
        return area.right() - anchor.right();
    case Side::Left:
        return anchor.left() - area.left();
    }
    return 0;
}

} // namespace

QRect pointerAnchor(const QPoint& pointer)
{
    // Centred on the point, as far on each side: about a tray icon's size.
    constexpr int kReach = 16;
    return QRect(pointer - QPoint(kReach, kReach), QSize(2 * kReach + 1, 2 * kReach + 1));
}

QPoint popoverPosition(const QRect& anchor, const QSize& size, const QRect& area)
{
    // The panel lies along the edge nearest the anchor (beyond it, for a panel the area leaves
    // out): the side facing away from that edge comes first.
    const std::array<std::pair<int, Side>, 4> edges { {
        { anchor.top() - area.top(), Side::Below },
        { area.bottom() - anchor.bottom(), Side::Above },
        { anchor.left() - area.left(), Side::Right },
        { area.right() - anchor.right(), Side::Left },
    } };
    const Side first = std::min_element(edges.begin(), edges.end(), [](const auto& a, const auto& b) { return a.first < b.first; })->second;
    std::array<Side, 4> order { Side::Below, Side::Above, Side::Right, Side::Left };
    std::rotate(order.begin(), std::find(order.begin(), order.end(), first), std::find(order.begin(), order.end(), first) + 1);
    for (const Side side : order) {
        bool fits = false;
        const QRect rect = placed(side, anchor, size, area, &fits);
        if (fits)
            return rect.topLeft();
    }
    // Too large for every side: the side with the most room (counted in the popover's own
    // length that way), the popover kept inside the area as far as it can be.
    Side best = Side::Below;
    double most = -1e9;
    for (const Side side : order) {
        const int length = side == Side::Below || side == Side::Above ? size.height() : size.width();
        const double share = double(room(side, anchor, area)) / std::max(1, length);
        if (share > most) {
            most = share;
            best = side;
        }
    }
    bool fits = false;
    QRect rect = placed(best, anchor, size, area, &fits);
    rect.moveLeft(slide(rect.left(), size.width(), area.left(), area.right()));
    rect.moveTop(slide(rect.top(), size.height(), area.top(), area.bottom()));
    return rect.topLeft();
}

} // namespace penwick
