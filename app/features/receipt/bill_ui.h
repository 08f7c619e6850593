#pragma once

#include "data/db_errors.h"  // failureText, for the record pages that show a failure

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <exception>
#include <initializer_list>
#include <utility>

class QFontMetrics;
class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QVBoxLayout;
class QWidget;

namespace varnoke {

// A question in a kit dialog with a quiet and a filled answer: true only for the filled one.
// `name` names the dialog; its buttons are "<name>No" and "<name>Yes".
QFuture<bool> askYesNo(QWidget* context, const QString& name, const QString& title, const QString& text,
                       const QString& no, const QString& yes);

// Dates of these screens: "dd MMM yyyy" in the program language.
QString screenDay(const QWidget* context, const QDateTime& t);

// The number of a record's title ("#218560", "Q-1001"): its first word with a digit.
QString titleNumber(const QString& title);
// `title` as it fits in `width` pixels: whole when it fits, else the words after the number
// yield first and then those before it, each with an ellipsis; the number is never cut.
QString fitAroundNumber(const QString& title, const QFontMetrics& metrics, int width);

// The frame of a bill's or a quotation's page: a bar with the title and room for actions, over
// a stack of a spinner, an error page and the content column, which starts with a bold banner.
// Objects are named "<name>Screen", "<name>Bar", "<name>Title" and "<name>Banner".
struct RecordPageFrame {
    QLabel* title;
    QHBoxLayout* actions;
    QStackedLayout* stack;
    QWidget* spinnerPage;
    QWidget* errorPage;
    QWidget* content;
    QVBoxLayout* contentColumn;
    QLabel* banner;
};
RecordPageFrame buildRecordPageFrame(QWidget* page, const QString& name);

} // namespace varnoke
