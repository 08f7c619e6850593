#pragma once

#include <QString>

class QWidget;

namespace varnoke {

// A short message at the bottom of the app's window that goes by itself after `durationMs`. A
// newer one replaces the one showing.
void showSnackBar(QWidget* context, const QString& text, int durationMs = 4000);
// The text of the message showing in `context`'s window, empty when none.
QString snackBarText(const QWidget* context);

} // namespace varnoke
