#pragma once

#include <QString>

class QWidget;

namespace varnoke {

// A short message at the bottom of the app's window that goes by itself after a few seconds. A
// newer one replaces the one showing.
void showSnackBar(QWidget* context, const QString& text);
// The text of the message showing in `context`'s window, empty when none.
QString snackBarText(const QWidget* context);

} // namespace varnoke
