/*
 * Sets a screen's texts by running its stored setters in the order added, swaps help tips, and
 * keeps a currency symbol current.
 */
#include "features/screen_texts.h"

#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/shared_controls.h"

#include <QVBoxLayout>

namespace varnoke {

void ScreenTexts::apply(const QWidget* w) const {
    const S& s = S::of(w);
    for (const auto& f : setters_) f(s);
}

void placeHelpTip(QVBoxLayout* layout, int index, HelpTip*& tip, const QString& text, QWidget* parent) {
    if (tip) tip->deleteLater();
    tip = new HelpTip(text, parent);
    layout->insertWidget(index, tip);
}

ProviderSubscription followCurrency(ProviderScope& scope, QString& current, std::function<void()> changed) {
    // `current` is held by reference, so it must outlive the returned subscription.
    return scope.listenNow(settingsStreamProvider, [&current, changed = std::move(changed)](const AsyncValue<Setting>& row) {
        const QString symbol = row.hasValue() ? row.value().currencySymbol : QStringLiteral("Rs");
        if (symbol == current) return;
        // Stored before changed() runs, so that a redraw there reads the new symbol.
        current = symbol;
        changed();
    });
}

} // namespace varnoke
