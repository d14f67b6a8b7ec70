/*
 * Reads and writes the editor's appearance settings in the user defaults: theme path, font, and
 * the left/right and top/bottom margins for full-screen and normal windows. Margins are stored as
 * whole percentages. setPreferredFullScreenMargin refuses the whole set if any value is not finite
 * or does not fit a 64-bit integer, and posts a margins-changed notification after storing.
 * getPreferredMarginForFrame turns the stored percentages for the window's state into lengths for
 * one side, clamped to 0–90 percent.
 */
#include "preferences/EditorPreferencesSynchronizer.h"

#include "common/EditorFontSize.h"

#include "preferences/ThemesFactory.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "common/MagicStrings.h"
#include "common/Notifications.h"
#include "common/Prefs.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace penwick {

namespace {

// Upper bound on a margin percentage: at 90, a tenth of the frame is left for the text.
constexpr double kMaxMarginPercent = 90.0;

// Truncated toward zero; nothing for NaN, infinities and values no 64-bit integer holds.
std::optional<qint64> truncatedMargin(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Example: 12.9 becomes 12 and -3.7 becomes -3.
    const double truncated = std::trunc(value);
    // 2^63 is exact in a double; the integer range is [-2^63, 2^63).
    constexpr double limit = 9223372036854775808.0;
    // Example: 1e19 is past 2^63 and gives nullopt rather than an undefined conversion.
    if (truncated < -limit || truncated >= limit)
        return std::nullopt;
    return static_cast<qint64>(truncated);
}

} // namespace

EditorPreferencesSynchronizer& EditorPreferencesSynchronizer::sharedInstance()
{
    // Function-local static: built once, on first use, with thread-safe initialisation.
    static EditorPreferencesSynchronizer instance;
    return instance;
}

std::optional<QString> EditorPreferencesSynchronizer::themePathForName(const QString& name) const
{
    return ThemesFactory::sharedInstance().pathForThemeName(name, EditorStrings::THEME_EXT, EditorStrings::THEMES_FOLDER);
}

std::optional<QString> EditorPreferencesSynchronizer::getPreferredThemePath() const
{
    const QVariant value = platform::UserDefaults::standard().objectOfType(Prefs::EDITOR_THEME_NAME, QMetaType::QString);
    // With no usable string stored there is no theme path, not a default theme.
    if (!value.isValid())
        return std::nullopt;
    return themePathForName(value.toString());
}

QString EditorPreferencesSynchronizer::getPreferredFontFamily() const
{
    const QVariant value = platform::UserDefaults::standard().objectOfType(Prefs::EDITOR_FONTFAMILY, QMetaType::QString);
    if (value.isValid())
        return value.toString();
    // Family used when no string is stored under the font-family key.
    return QStringLiteral("Helvetica");
}

QFont EditorPreferencesSynchronizer::getPreferredFont() const
{
    const double size = EditorFontSize::effective(static_cast<float>(platform::UserDefaults::standard().doubleForKey(Prefs::EDITOR_FONTSIZE)));
    QFont font(getPreferredFontFamily());
    // A size of zero or below falls back to the application font's point size.
    font.setPointSizeF(size > 0 ? size : QApplication::font().pointSizeF());
    return font;
}

void EditorPreferencesSynchronizer::getThemes(QObject* requester, ThemeListCompletion completion) const
{
    loadThemeList(requester, EditorStrings::THEME_EXT, EditorStrings::THEMES_FOLDER, std::move(completion));
}

bool EditorPreferencesSynchronizer::setPreferredFullScreenMargin(const QSizeF& fullScreen, const QSizeF& normalScreen)
{
    const auto fullLR = truncatedMargin(fullScreen.width());
    const auto fullTB = truncatedMargin(fullScreen.height());
    const auto normalLR = truncatedMargin(normalScreen.width());
    const auto normalTB = truncatedMargin(normalScreen.height());
    // All four values are checked before any is written, so one bad value leaves every stored
    // margin as it was.
    if (!fullLR || !fullTB || !normalLR || !normalTB)
        return false;
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.setValue(Prefs::EDITOR_FULLSCREEN_LR_MARGIN, *fullLR);
    defaults.setValue(Prefs::EDITOR_FULLSCREEN_TB_MARGIN, *fullTB);
    defaults.setValue(Prefs::EDITOR_NORMALSCREEN_LR_MARGIN, *normalLR);
    defaults.setValue(Prefs::EDITOR_NORMALSCREEN_TB_MARGIN, *normalTB);
    platform::NotificationCenter::defaultCenter().post(Notifications::EDITOR_MARGINS_CHANGED, this);
    return true;
}

QSizeF EditorPreferencesSynchronizer::getPreferredMarginForFrame(const QRectF& frame, const QWidget* window) const
{
    // window() climbs to the top-level window, so any widget inside a full-screen window counts; a
    // null widget means normal screen.
    const bool fullScreen = window && (window->window()->windowState() & Qt::WindowFullScreen);
    return getPreferredMarginForFrame(frame, fullScreen);
}

QSizeF EditorPreferencesSynchronizer::getPreferredMarginForFrame(const QRectF& frame, bool fullScreen) const
{
    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const qint64 lr = defaults.integerForKey(fullScreen ? Prefs::EDITOR_FULLSCREEN_LR_MARGIN : Prefs::EDITOR_NORMALSCREEN_LR_MARGIN);
    const qint64 tb = defaults.integerForKey(fullScreen ? Prefs::EDITOR_FULLSCREEN_TB_MARGIN : Prefs::EDITOR_NORMALSCREEN_TB_MARGIN);
    // A settings file may hold any number: the margins never go below nothing nor leave
    // the text less than a tenth of the frame.
    const auto shown = [](qint64 percent) { return std::clamp(double(percent), 0.0, kMaxMarginPercent); };
    // Half the percentage goes to each side. Example: lr 20 and width 800 give 20 × 0.5 × 800 /
    // 100 = 80 per side; a stored 150 clamps to 90, giving 360 per side and leaving 80, a tenth.
    return QSizeF(shown(lr) * 0.5 * frame.width() / 100.0, shown(tb) * 0.5 * frame.height() / 100.0);
}

} // namespace penwick
