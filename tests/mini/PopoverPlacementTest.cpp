// Where the popover opens beside its tray icon, for panels on every edge of screens of a few sizes.
#include "PopoverPlacement.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace penwick;

namespace {

enum class Edge { Top, Bottom, Left, Right };

const char* nameOf(Edge edge)
{
    switch (edge) {
    case Edge::Top:
        return "top";
    case Edge::Bottom:
        return "bottom";
    case Edge::Left:
        return "left";
    case Edge::Right:
        return "right";
    }
    return "?";
}

// A panel of `thickness` along `edge`; the icon sits in it at `along` (a share of the edge's
// length). With `reserved`, the panel is taken off the screen's available area, as a panel that
// reserves its room does; without, the whole screen is available.
struct Panel {
    Edge edge;
    double along;
    bool reserved;
};

} // namespace

TEST(PopoverPlacement, ThePopoverOpensBesideItsIconOnTheSideThatFitsAndNeverCoversIt)
{
    const QSize popover(340, 400);
    const QSize screens[] = { { 1366, 768 }, { 1920, 1080 }, { 800, 600 }, { 1080, 1920 } };
    const Panel panels[] = {
        { Edge::Top, 0.98, false }, { Edge::Top, 0.01, true }, { Edge::Top, 0.5, false },
        { Edge::Bottom, 0.98, false }, { Edge::Bottom, 0.01, false }, { Edge::Bottom, 0.5, true }, { Edge::Bottom, 0.99, true },
        { Edge::Left, 0.5, false }, { Edge::Left, 0.97, true }, { Edge::Left, 0.02, true },
        { Edge::Right, 0.5, true }, { Edge::Right, 0.97, false }, { Edge::Right, 0.02, true },
    };
    const int thickness = 30, icon = 24;
    for (const QSize& size : screens) {
        const QRect screen(QPoint(0, 0), size);
        for (const Panel& panel : panels) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << ", panel " << nameOf(panel.edge) << " at "
                                            << panel.along << (panel.reserved ? ", reserved" : ""));
            const bool horizontal = panel.edge == Edge::Top || panel.edge == Edge::Bottom;
            const int length = horizontal ? size.width() : size.height();
            const int at = std::clamp(int(panel.along * length) - icon / 2, 3, length - icon - 3);
            const int inset = (thickness - icon) / 2;
            QRect iconRect;
            QRect area = screen;
            switch (panel.edge) {
            case Edge::Top:
                iconRect = QRect(at, inset, icon, icon);
                if (panel.reserved)
                    area.setTop(thickness);
                break;
            case Edge::Bottom:
                iconRect = QRect(at, size.height() - thickness + inset, icon, icon);
                if (panel.reserved)
                    area.setBottom(size.height() - thickness - 1);
                break;
            case Edge::Left:
                iconRect = QRect(inset, at, icon, icon);
                if (panel.reserved)
                    area.setLeft(thickness);
                break;
            case Edge::Right:
                iconRect = QRect(size.width() - thickness + inset, at, icon, icon);
                if (panel.reserved)
                    area.setRight(size.width() - thickness - 1);
                break;
            }
            // The tray may say where its icon is, or only where the click was.
            for (const QRect& anchor : { iconRect, pointerAnchor(iconRect.center()) }) {
                const QRect shown(popoverPosition(anchor, popover, area), popover);
                EXPECT_TRUE(area.contains(shown)) << "on the screen, off the panel it leaves room for";
                EXPECT_FALSE(shown.intersects(iconRect)) << "the icon stays clear, to be clicked again";
                // Opening towards the middle of the screen, as a panel's menus do (in a corner,
                // either way out is as good).
                const bool corner = panel.along < 0.1 || panel.along > 0.9;
                if (!corner) {
                    switch (panel.edge) {
                    case Edge::Top:
                        EXPECT_GT(shown.top(), iconRect.bottom());
                        break;
                    case Edge::Bottom:
                        EXPECT_LT(shown.bottom(), iconRect.top());
                        break;
                    case Edge::Left:
                        EXPECT_GT(shown.left(), iconRect.right());
                        break;
                    case Edge::Right:
                        EXPECT_LT(shown.right(), iconRect.left());
                        break;
                    }
                }
            }
        }
    }
}

// A popover larger than every side's room stays on the screen, on the side with the most.
TEST(PopoverPlacement, APopoverTooLargeForEverySideStaysOnTheScreen)
{
    const QRect area(0, 0, 800, 600);
    const QSize popover(510, 600);
    for (const QRect& icon : { QRect(700, 3, 24, 24), QRect(700, 573, 24, 24), QRect(3, 300, 24, 24) }) {
        const QRect shown(popoverPosition(icon, popover, area), popover);
        EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y();
    }
}
