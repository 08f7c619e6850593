#pragma once

// Small helpers shared by the till's screen and dialogs.

#include "features/cart.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <exception>
#include <initializer_list>
#include <utility>

class QWidget;

namespace varnoke {

class S;

// "Cash", "Card", "Bank", "Pay later".
QString methodLabel(const S& s, PaymentMethod m);
// "Now" from the clock of `context`'s provider scope (fixed in tests), else the system's.
QDateTime nowFor(const QWidget* context);
// "dd MMM yyyy" in the program language of `context`.
QString dayText(const QWidget* context, const QDate& day);
// A failure nobody else handles: logged as the boundary logs it, and told in a snack bar in
// words a shopkeeper can act on.
void tellFailure(QWidget* context, const char* where, std::exception_ptr failure);
// The one-pixel rules between the till's parts, across and down.
QWidget* hLine(QWidget* parent);
QWidget* vLine(QWidget* parent);

} // namespace varnoke
