#pragma once

#include <QWebEngineScript>

namespace penwick::platform {

// The script that closes, in every frame of a page before any script of the page runs, the
// interfaces that would open a channel past the request filter or hand a script the samples of
// what the page shows (see InterfaceSeal.cpp). It is one of the page's own scripts, not the
// profile's: the engine gives a profile's scripts to a page process only the first time that
// process starts, so a page that comes back in a process started anew (after its process was
// killed, crashed or ended for not answering) would run without them; a page's own scripts go
// to every frame the engine makes for it, in whatever process.
QWebEngineScript interfaceSeal();

} // namespace penwick::platform
