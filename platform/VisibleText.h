#pragma once

#include <QString>

namespace penwick::platform {

// A title as one line in which every character shows: tabs and line breaks become spaces, and
// the other control characters, which a label draws as nothing, the replacement character
// U+FFFD (which the usual fonts have; the control pictures at U+2400 they mostly have not).
QString visibleText(const QString& text);

} // namespace penwick::platform
