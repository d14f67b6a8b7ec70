#pragma once

#include <QString>

namespace penwick {

// PenwickMini's own settings keys.
class MiniPrefs {
public:
    // Popover size factor: 340·x by 400·x.
    static inline const QString WINDOW_SIZE_RATIO = QStringLiteral("miniSizeRatio");
    // Whether the person was told once that there is no tray to show the icon in.
    static inline const QString TOLD_THERE_IS_NO_TRAY = QStringLiteral("miniToldThereIsNoTray");
};

} // namespace penwick
