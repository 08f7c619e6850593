#pragma once

#include "features/menu_tabs.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace varnoke {

class S;

// One step of the guided tour: the control to show (none: a card in the middle), the tab it
// lives on, and its texts.
struct GuideStep {
    std::optional<QString> targetId;
    MenuTab tab;
    bool ownerOnly;
    std::function<QString(const S&)> title;
    std::function<QString(const S&, bool canManage)> body;
};

// The 14 steps, without the two owner-only ones for users who cannot manage the shop.
std::vector<GuideStep> guideSteps(bool canManage);

} // namespace varnoke
