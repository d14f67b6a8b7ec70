#pragma once

#include <QByteArray>
#include <QString>

namespace penwick::platform {

// A frame the markup names (an iframe, with a srcdoc or an address or none, an object, an embed)
// exists before the engine puts the program's scripts in its document, and a script of the page
// right after it could take its first window's interfaces through the window's indices before
// anything else hears of the frame. So a script of the program stands right after each such
// element (and after a template, which may put one in a shadow root): it seals every frame of its
// window, then takes itself out, before any later script of the page runs. Frames in a srcdoc
// get the same, at any depth. The markup is walked as the engine's tokenizer reads it, as far as
// where tags begin and end; anything else is kept byte for byte.
QString withFrameSeals(const QString& html);
// The same on a page's bytes, in UTF-8 or any other encoding that keeps ASCII as it is.
QByteArray withFrameSeals(const QByteArray& html);

// The name of the function, defined by the program's scripts in every window, that the seals call.
QString frameSealFunction();

} // namespace penwick::platform
