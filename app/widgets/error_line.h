#pragma once

#include <QString>

class QLabel;

namespace varnoke {

// A message line of a dialog or form in the error colour, hidden until it has a text.
QLabel* errorLine(const QString& name);

} // namespace varnoke
