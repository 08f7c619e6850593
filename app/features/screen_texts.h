#pragma once

#include "providers/provider_scope.h"

#include <QString>

#include <functional>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace varnoke {

class HelpTip;
class S;

// The texts of a screen, set again in the language of the moment: once the screen is placed
// (a new screen has no language of its own yet) and after every change of language.
class ScreenTexts {
public:
    void add(std::function<void(const S&)> f) { setters_.push_back(std::move(f)); }
    void apply(const QWidget* w) const;

private:
    std::vector<std::function<void(const S&)>> setters_;
};

// Puts a help tip with `text` in place of `tip` at `index` of `layout`.
void placeHelpTip(QVBoxLayout* layout, int index, HelpTip*& tip, const QString& text, QWidget* parent);

// Follows the settings row's currency symbol ("Rs" until the row is read) into `current`;
// `changed` runs only when the symbol differs from the one held.
ProviderSubscription followCurrency(ProviderScope& scope, QString& current, std::function<void()> changed);

} // namespace varnoke
