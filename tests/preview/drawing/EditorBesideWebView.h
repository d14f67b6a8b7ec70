#pragma once

#include "platform/text/TextView.h"
#include "platform/web/WebView.h"

#include <QHBoxLayout>
#include <QWidget>

namespace penwick::test {

// A window as the program shows a document: the editor, with the focus, and its preview beside it.
struct EditorBesideWebView {
    explicit EditorBesideWebView(const QString& text)
    {
        auto* layout = new QHBoxLayout(&window);
        editor = new platform::TextView;
        editor->setString(text);
        view = new platform::WebView;
        layout->addWidget(editor, 1);
        layout->addWidget(view, 1);
        view->setMinimumSize(300, 300);
        window.resize(800, 400);
        window.show();
        window.activateWindow();
        editor->setFocus();
    }

    QWidget window;
    platform::TextView* editor = nullptr;
    platform::WebView* view = nullptr;
};

} // namespace penwick::test
