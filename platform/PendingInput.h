#pragma once

namespace penwick::platform {

// Handles now the input the display server sent before this call: keys typed before an end
// was asked for by another channel (a signal, a message) belong to the text that is stored at
// that end, also when the window was busy as they came.
void handleInputSentSoFar();

} // namespace penwick::platform
