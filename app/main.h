#pragma once

#include <QStringList>

class QMainWindow;

namespace varnoke {

// The app's entry: runs the start-up check and puts the root into the runner's window.
// The arguments are not read.
int main(QMainWindow* window, const QStringList& arguments);

} // namespace varnoke
