/*
 * Keeps one process-wide step hook in a function-local static and calls it only when one is set.
 */
#include "features/backup/flow_run.h"

namespace varnoke {

namespace {
std::function<void(const char*)>& stepHook() {
    static std::function<void(const char*)> hook;
    return hook;
}
} // namespace

void setFlowStepHook(std::function<void(const char* step)> hook) { stepHook() = std::move(hook); }

void tellFlowStepHook(const char* step) {
    if (stepHook()) stepHook()(step);
}

} // namespace varnoke
