#pragma once

#include <QString>

namespace penwick::platform {

// A title as one line in which every character shows: tabs and line breaks become spaces, and
// the other control characters their visible pictures (U+2400 onwards for the C0 set and DEL,
// U+FFFD for the C1 set), which a label would otherwise draw as nothing or as a break.
QString visibleText(const QString& text);

} // namespace penwick::platform
