/*
 * Ties a list's texts, query and rows to the screen being shown, to language changes and to the
 * currency. A null scope_ means not started yet, and such a screen ignores language changes.
 */
#include "features/record_list_screen.h"

#include "data/db_errors.h"
#include "l10n/strings.h"

#include <QEvent>

namespace varnoke {

void RecordListScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Later shows end here, so a tab switch doesn't start the query again.
    if (scope_) return;
    // A new screen has no language of its own until it is placed.
    texts_.apply(this);
    scope_ = ProviderScope::of(this);
    if (!scope_) return;
    subs_.push_back(followCurrency(*scope_, currency_, [this] { if (!area_->loading()) reshow(); }));
    restart();
}

void RecordListScreen::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::LanguageChange || !scope_) return;
    texts_.apply(this);
    if (!area_->loading()) reshow();
}

void RecordListScreen::showFailure(QString (S::*failedTemplate)() const, std::exception_ptr e) {
    area_->showMessage(fillText((S::of(this).*failedTemplate)(), "error", failureText(this, e)));
}

} // namespace varnoke
