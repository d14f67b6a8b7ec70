#pragma once

#include <QByteArray>
#include <QWebEngineScript>

namespace penwick::platform {

// The script that closes, in every frame of a page before any script of the page runs, the
// interfaces that would open a channel past the request filter or hand a script the samples of
// what the page shows (see InterfaceSeal.cpp). It is one of the page's own scripts, not the
// profile's: the engine gives a profile's scripts to a page process only the first time that
// process starts, so a page that comes back in a process started anew (after its process was
// killed, crashed or ended for not answering) would run without them; a page's own scripts go,
// as a rule, to every frame the engine makes for it, in whatever process.
QWebEngineScript interfaceSeal();

// The same as a script element, first in every document the program's page scheme serves: the
// engine does not always hand a page process its page's scripts either (the pane and the Preview
// window both brought back in one new process, say), and a document's first script runs before
// any other of it, whatever the engine gave. It does nothing in a document sealed already, and
// takes itself out of the document.
QByteArray interfaceSealElement();

} // namespace penwick::platform
