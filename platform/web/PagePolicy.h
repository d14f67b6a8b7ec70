#pragma once

#include <QByteArray>

namespace penwick::platform {

// What a page may do beyond showing itself: nothing. Its scripts open no connection (fetch,
// XMLHttpRequest, event source, web socket, beacon), embed no plugin object, start no worker of
// any kind and post no form. Every HTML document the program's page scheme serves carries it,
// however it came (text, a file, a frame's page), and the frames a page makes of its own
// (about:blank, srcdoc, data:, blob:) inherit it.
QByteArray pagePolicyElement();

// `html` with `first` as the first thing of its head (or of the page), so that it wins over
// anything later. Works on the bytes: a page in any encoding keeps them.
QByteArray withHeadStart(const QByteArray& html, const QByteArray& first);

// `html` with the page policy first in its head.
inline QByteArray withPagePolicy(const QByteArray& html)
{
    return withHeadStart(html, pagePolicyElement());
}

} // namespace penwick::platform
