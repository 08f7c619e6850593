/*
 * Holds the steps of the guided tour in the order they are shown and picks those that fit the
 * user. A single list is built on first use and kept; guideSteps returns copies of its entries.
 * Targets are named by string ids or by navTarget, and the texts are functions that are called
 * with the current S.
 */
#include "features/guide/guide_steps.h"

#include "l10n/strings.h"

namespace varnoke {

namespace {

using Text = QString (S::*)() const;

// Stores pointers to the text methods rather than finished strings, so a step gives its text in
// whichever language the S passed in has. The body made here ignores canManage.
GuideStep step(std::optional<QString> target, MenuTab tab, bool ownerOnly, Text title, Text body) {
    return {std::move(target), tab, ownerOnly, [title](const S& s) { return (s.*title)(); },
            [body](const S& s, bool) { return (s.*body)(); }};
}

const std::vector<GuideStep>& all() {
    static const std::vector<GuideStep> steps = [] {
        std::vector<GuideStep> v;
        v.push_back(step(std::nullopt, MenuTab::today, false, &S::tourTitle1, &S::tourBody1));
        v.push_back(step(navTarget(MenuTab::products), MenuTab::products, false, &S::tourTitle2, &S::tourBody2));
        v.push_back(step(QStringLiteral("addProduct"), MenuTab::products, true, &S::tourTitle3, &S::tourBody3));
        v.push_back(step(navTarget(MenuTab::sell), MenuTab::sell, false, &S::tourTitle4, &S::tourBody4));
        v.push_back(step(QStringLiteral("sellCustomItem"), MenuTab::sell, false, &S::tourTitle5, &S::tourBody5));
        v.push_back(step(QStringLiteral("sellDiscount"), MenuTab::sell, false, &S::tourTitle6, &S::tourBody6));
        v.push_back(step(QStringLiteral("sellPay"), MenuTab::sell, false, &S::tourTitle7, &S::tourBody7));
        v.push_back(step(QStringLiteral("sellComplete"), MenuTab::sell, false, &S::tourTitle8, &S::tourBody8));
        v.push_back(step(QStringLiteral("sellHold"), MenuTab::sell, false, &S::tourTitle9, &S::tourBody9));
        v.push_back(step(navTarget(MenuTab::customers), MenuTab::customers, false, &S::tourTitle10, &S::tourBody10));
        GuideStep bills = step(navTarget(MenuTab::bills), MenuTab::bills, false, &S::tourTitle11, &S::tourBody11);
        // This body alone depends on the user's rights, so it replaces the one that step made.
        bills.body = [](const S& s, bool canManage) { return canManage ? s.tourBody11() : s.tourBody11Short(); };
        v.push_back(bills);
        v.push_back(step(navTarget(MenuTab::today), MenuTab::today, false, &S::tourTitle12, &S::tourBody12));
        v.push_back(step(QStringLiteral("headerSettings"), MenuTab::today, true, &S::tourTitle13, &S::tourBody13));
        v.push_back(step(QStringLiteral("headerHelp"), MenuTab::today, false, &S::tourTitle14, &S::tourBody14));
        return v;
    }();
    return steps;
}

} // namespace

// The order is kept. Without canManage the steps for addProduct and headerSettings drop out, which
// leaves 12 of 14, so callers should count the result rather than assume a fixed number.
std::vector<GuideStep> guideSteps(bool canManage) {
    std::vector<GuideStep> kept;
    for (const GuideStep& s : all())
        if (canManage || !s.ownerOnly) kept.push_back(s);
    return kept;
}

} // namespace varnoke
