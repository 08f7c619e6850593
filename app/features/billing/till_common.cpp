/*
 * Gives the till's widgets their shared wording, time, failure report and divider lines, looking
 * up language and clock through the widget passed in.
 */
#include "features/billing/till_common.h"

#include "application.h"

#include "data/db_errors.h"
#include "l10n/date_format.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "kolv_ui/kolv_theme.h"
#include "widgets/snack_bar.h"

#include <QFrame>
#include <QWidget>

namespace varnoke {

QString methodLabel(const S& s, PaymentMethod m) {
    switch (m) {
    case PaymentMethod::cash: return s.methodCash();
    case PaymentMethod::card: return s.methodCard();
    case PaymentMethod::bank: return s.methodBank();
    case PaymentMethod::payLater: return s.methodPayLater();
    }
    // Reached only by a value outside the four cases; the switch has no default, so a compiler can
    // warn when an enumerator is added.
    return {};
}

QDateTime nowFor(const QWidget* context) {
    // A null context, a context without a scope and an empty clock all fall through to the system
    // time.
    if (ProviderScope* scope = context ? ProviderScope::of(context) : nullptr)
        if (const Clock clock = scope->read(clockProvider)) return clock();
    return QDateTime::currentDateTime();
}

QString dayText(const QWidget* context, const QDate& day) {
    return formatDate(day, QStringLiteral("dd MMM yyyy"), languageLocale(S::of(context).languageCode()));
}

void tellFailure(QWidget* context, const char* where, std::exception_ptr failure) {
    // Reported first and without a condition, so a failure with no widget to show it on is still
    // logged.
    reportUnhandled(where, failure);
    if (context) showSnackBar(context, failureText(context, failure));
}

QWidget* hLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    // Only the thickness is fixed; the length is left to the layout.
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(kolv::rule.name()));
    return line;
}

QWidget* vLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(kolv::rule.name()));
    return line;
}

} // namespace varnoke
