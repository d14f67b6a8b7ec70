/*
 * Computes the contrast ratio of two colours from their relative luminance, and finds a muted text
 * colour by mixing the text towards the background. mutedTextColor binary-searches the mixing
 * share, checking each mix with contrastRatio.
 */
#include "platform/ColorContrast.h"

#include <algorithm>
#include <cmath>

namespace penwick::platform {

namespace {

double linear(double channel)
{
    // Undoes the sRGB gamma: a channel of 0.5 gives ((0.5 + 0.055) / 1.055)^2.4, about 0.214.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double share)
{
    const QColor a = from.toRgb(), b = to.toRgb();
    const auto channel = [share](float x, float y) { return double(x) + (double(y) - double(x)) * share; };
    return QColor::fromRgbF(float(channel(a.redF(), b.redF())), float(channel(a.greenF(), b.greenF())),
        float(channel(a.blueF(), b.blueF())));
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 offsets keep the ratio finite for black: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor mutedTextColor(const QColor& text, const QColor& background, double minimumRatio)
{
    // At most half-way to the background: a header stays text, not a trace of it.
    double lo = 0, hi = 0.5;
    if (contrastRatio(mixed(text, background, hi), background) >= minimumRatio)
        return mixed(text, background, hi).toRgb();
    // Mixing only lowers the contrast, so text already below the ratio is returned unchanged.
    if (contrastRatio(text, background) < minimumRatio)
        return text.toRgb();
    // The contrast falls as the share of the background grows.
    for (int i = 0; i < 24; ++i) {
        // After 24 halvings the share lies within 0.5 / 2^24 of the limit. lo always keeps the
        // ratio, so the result never falls below it.
        const double mid = (lo + hi) / 2;
        if (contrastRatio(mixed(text, background, mid), background) >= minimumRatio)
            lo = mid;
        else
            hi = mid;
    }
    return mixed(text, background, lo).toRgb();
}

} // namespace penwick::platform
