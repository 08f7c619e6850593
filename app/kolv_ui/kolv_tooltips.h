#pragma once

class QApplication;

namespace varnoke {

// Every tooltip wider than a readable line is shown wrapped at that width (a word too long for it
// is broken), and no taller than two thirds of its screen: a long name is read, not strung across it.
void installWrappingToolTips(QApplication& app);

} // namespace varnoke
