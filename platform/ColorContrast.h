#pragma once

#include <QColor>

namespace penwick::platform {

// The contrast ratio of two colours as the web's accessibility guidelines define it: from 1
// (the same) to 21 (black on white). 4.5 is the least for ordinary text to read well.
double contrastRatio(const QColor& a, const QColor& b);

// A quieter `text` for secondary text (section headers) on `background`: moved towards the
// background as far as keeps `minimumRatio` (or as `text` itself has, when that is less).
QColor mutedTextColor(const QColor& text, const QColor& background, double minimumRatio = 4.5);

} // namespace penwick::platform
