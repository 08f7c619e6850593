#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace varnoke {

// A line in the error colour, shown with its parent: a warning or a failure said in place.
QLabel* errorText(const QString& name, QWidget* parent = nullptr);

// A message line of a dialog or form in the error colour, hidden until it has a text; a form
// field's own line ("<field>Error") is set smaller, in `fontPixels`.
QLabel* errorLine(const QString& name, int fontPixels = 0, QWidget* parent = nullptr);

// Sets and shows such a line where the person looks: as tall as its words need at its width, and,
// inside a scrolling form, scrolled into view once the form has made room for it.
void showErrorLine(QLabel* line, const QString& text);

} // namespace varnoke
