#pragma once

#include <QDate>
#include <QFuture>
#include <QString>

#include <optional>

class QWidget;

namespace varnoke {

// The kit's date picker: a calendar in a kit dialog over the window, from `first` to `last`,
// opening at `opening`. The range is widened to hold the opening day, so a day chosen earlier
// (a due date now past, a ready-by day far ahead) still shows and can be kept. Answers the
// chosen day, or none when the picker was closed otherwise. `helpText` titles the dialog.
QFuture<std::optional<QDate>> pickDate(QWidget* context, const QDate& opening, const QDate& first, const QDate& last,
                                       const QString& helpText = {});

// The range the picker offers for those days: [min(first, opening), max(last, opening)].
std::pair<QDate, QDate> datePickerRange(const QDate& opening, const QDate& first, const QDate& last);

} // namespace varnoke
