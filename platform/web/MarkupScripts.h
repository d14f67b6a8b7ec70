#pragma once

#include <QString>

namespace penwick::platform {

// Whether markup may run scripts once shown: a script element, an event-handler attribute, a
// javascript: address, or a frame or plug-in element (whose document may hold scripts), as the
// markup is written (an address spelled with character references is not recognised).
bool markupMayRunScripts(const QString& html);

} // namespace penwick::platform
