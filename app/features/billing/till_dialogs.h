#pragma once

#include "domain/money.h"

#include <QDate>
#include <QFuture>
#include <QString>

#include <optional>

class QWidget;

namespace varnoke {

struct CustomItem {
    QString name;  // trimmed
    Money price;
    qint64 qty = 1;
};

// The custom item dialog: name, price each and quantity, checked when Add is pressed.
QFuture<std::optional<CustomItem>> askCustomItem(QWidget* context, const QString& currencySymbol, qint64 startQty);

// The quotation validity dialog: the last valid day chosen, starting at `proposed`.
QFuture<std::optional<QDate>> askQuotationDate(QWidget* context, const QString& totalText, const QDate& proposed);

// A question with two answers; true for the second (filled) one.
QFuture<bool> askConfirm(QWidget* context, const QString& objectName, const QString& title, const QString& text,
                         const QString& noText, const QString& yesText);

} // namespace varnoke
