#pragma once

#include <QString>

class QWidget;

namespace varnoke {

// A short message at the bottom of the app's window that goes by itself after `durationMs`. A
// newer one replaces the one showing; print outcomes showing stay above it. An empty text takes
// the whole bar away.
void showSnackBar(QWidget* context, const QString& text, int durationMs = 4000);
// The outcome of the print `print` (a number of the caller's, not 0): shown its full time, with
// any other outcome still showing (one line each, in the order they came) and never replaced by a
// later message. A later word on the same print takes its place and shows its full time again.
void showPrintOutcome(QWidget* context, quint64 print, const QString& text, int durationMs = 8000);
// The text of the message showing in `context`'s window, empty when none.
QString snackBarText(const QWidget* context);
// The message stands beside or above `w` while `w` is shown, never over it (a screen's main
// buttons at the bottom of the window).
void keepClearOfSnackBar(QWidget* w);
// Places the showing message again, now that what it must keep clear of has come or gone.
void replaceSnackBar(const QWidget* context);

} // namespace varnoke
