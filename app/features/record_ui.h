#pragma once

// What the record pages (bills, quotations), the job bar and their dialogs share.

#include "data/db_errors.h"  // failureText, for the record pages that show a failure

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <exception>
#include <initializer_list>
#include <utility>

class QWidget;

namespace varnoke {

// A question in a kit dialog with a quiet and a filled answer: true only for the filled one.
// `name` names the dialog; its buttons are "<name>No" and "<name>Yes".
QFuture<bool> askYesNo(QWidget* context, const QString& name, const QString& title, const QString& text,
                       const QString& no, const QString& yes);

// Dates of these screens: "dd MMM yyyy" in the program language.
QString screenDay(const QWidget* context, const QDateTime& t);

} // namespace varnoke
