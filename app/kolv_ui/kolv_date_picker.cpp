/*
 * Builds a month calendar inside a kit dialog and hands back the chosen day as a future, without
 * blocking the caller. The offered range is worked out first, so that the opening day can be
 * selected in it. The OK button and the calendar's own activation write the day into one shared
 * slot and then accept the dialog; its finish resolves the future from that slot. Cancel, Escape
 * or a press on the scrim leave the answer empty.
 */
#include "kolv_ui/kolv_date_picker.h"

#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace varnoke {

std::pair<QDate, QDate> datePickerRange(const QDate& opening, const QDate& first, const QDate& last) {
    // A missing end falls back to the opening day. Opening 3 March with first 10 March and last 31
    // March gives 3 to 31 March.
    QDate lo = first.isValid() ? first : opening;
    QDate hi = last.isValid() ? last : opening;
    if (opening.isValid()) {
        lo = std::min(lo, opening);
        hi = std::max(hi, opening);
    }
    // With a valid opening day the ends are in order by now. The swap matters without one: first
    // 20 May and last 5 May become 5 to 20 May.
    if (lo > hi) std::swap(lo, hi);
    return {lo, hi};
}

QFuture<std::optional<QDate>> pickDate(QWidget* context, const QDate& opening, const QDate& first, const QDate& last,
                                       const QString& helpText) {
    const S& s = S::of(context);
    // Shared because the two handlers and the future's answer use it after this function has
    // returned.
    auto chosen = std::make_shared<std::optional<QDate>>();

    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("datePicker"));
    dialog->setTitle(helpText);
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("datePickerCalendar"));
    calendar->setLocale(QLocale(s.isSinhala() ? QLocale::Sinhala : QLocale::English));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(false);
    const auto [lo, hi] = datePickerRange(opening, first, last);
    calendar->setDateRange(lo, hi);
    calendar->setSelectedDate(opening.isValid() ? opening : lo);
    calendar->setMinimumSize(340, 280);
    calendar->setStyleSheet(QStringLiteral(
        "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; }"
        " QCalendarWidget QToolButton { color: %2; background: transparent; font-size: 14px; padding: 4px; }"
        " QCalendarWidget QAbstractItemView { background: %1; color: %2; selection-background-color: %3;"
        " selection-color: %4; }"
        " QCalendarWidget QAbstractItemView:disabled { color: %5; }")
                                .arg(kolv::panel.name(), kolv::text.name(), kolv::gold.name(), kolv::ink.name(),
                                     kolv::rule.name()));
    // The month arrows in the kit's own chevrons, not the toolkit's coloured ones.
    for (const auto& [name, glyph] : {std::pair{"qt_calendar_prevmonth", char16_t(0xe5cb)}, std::pair{"qt_calendar_nextmonth", char16_t(0xe5cc)}})
        if (auto* arrow = calendar->findChild<QToolButton*>(QString::fromLatin1(name))) {
            arrow->setIcon(QIcon(kolvGlyphPixmap(glyph, kolv::text, 24)));
            arrow->setIconSize(QSize(24, 24));
        }
    dialog->body()->addWidget(calendar);

    auto* cancel = new QPushButton(s.cancel());
    cancel->setObjectName(QStringLiteral("datePickerCancel"));
    setButtonKind(cancel, kolv::ButtonKind::text);
    auto* ok = new QPushButton(s.ok());
    ok->setObjectName(QStringLiteral("datePickerOk"));
    setButtonKind(ok, kolv::ButtonKind::filled);
    dialog->actions()->addWidget(cancel);
    dialog->actions()->addWidget(ok);

    QObject::connect(cancel, &QPushButton::clicked, dialog, &KolvDialog::reject);
    // The day is stored before accept(), which emits finished at once and so reads the slot during
    // that call.
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, calendar, chosen] {
        *chosen = calendar->selectedDate();
        dialog->accept();
    });
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, [dialog, chosen](const QDate& d) {
        *chosen = d;
        dialog->accept();
    });
    auto future = dialogAnswer(dialog, chosen);
    dialog->open();
    // After open(), which puts the focus on the dialog itself; the arrow keys then move through
    // the days straight away.
    calendar->setFocus();
    return future;
}

} // namespace varnoke
