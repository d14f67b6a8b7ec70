#pragma once

#include "platform/Dialogs.h"
#include "platform/document/DocumentError.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLineEdit;
class QWidget;

namespace penwick {

// An item could not be opened as a document: an alert says why (no such file, no permission,
// not UTF-8, not a text file, a loop of links, ...) until it is dismissed. For a file Penwick
// does not read as text (codes 40 and 41, and unknown read failures, 256) it also offers to open
// the file in the desktop's default program for it, unless that is Penwick itself: the alert
// shows at once, and the offer joins it when the desktop has named the program. The file is
// handed on only when that button is pressed.
void showErrorLoadingItem(const platform::DocumentError& error, const QString& name, const QString& path);

// An alert attached to `window` with the other buttons in order, then the cancel button
// (when given) last. Pressing the cancel button calls `onCancel`; any other button calls
// `onDismiss` with its index among the other buttons. Each alert keeps its own handlers.
// Answers the alert's widget.
QWidget* showSheetModalForWindow(QWidget* window, const QString& title, const QString& informativeText,
    platform::AlertStyle style, const std::optional<QString>& cancelButtonTitle, const QStringList& otherButtonTitles,
    std::function<void(int buttonIndex)> onDismiss, std::function<void()> onCancel);

// The end of a sheet alert: buttons return 1000, 1001, ... in order. The last button with a
// cancel button present cancels; otherwise the other button's index is dismissed with.
void alertDidEnd(int returnCode, int buttonCount, bool hasCancelButton,
    const std::function<void(int)>& onDismiss, const std::function<void()>& onCancel);

// Empties a text field.
void clear(QLineEdit* field);

} // namespace penwick
