#pragma once

#include "data/db/database.h"
#include "providers/provider_scope.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

namespace varnoke {

// One run of a flow of dialogs and tasks (leaving this computer, bringing a shop in): the screen
// it belongs to, the scope, and its end. A flow derives its own run from it for what its steps
// gather on the way.
struct FlowRun {
    QPointer<QWidget> context;
    QPointer<ProviderScope> scope;
    QPromise<void> done;
    bool alive() const { return context && scope && !scope->disposed(); }
    void finish() { done.finish(); }
};

// A started run of `Run` for the screen `context`; its `done` ends the flow's future.
template <class Run = FlowRun> std::shared_ptr<Run> startFlowRun(QWidget* context, ProviderScope& scope) {
    auto run = std::make_shared<Run>();
    run->context = context;
    run->scope = &scope;
    run->done.start();
    return run;
}

// One step of a flow: one dialog or one task. Its answer tells whether the flow goes on; what it
// gathers it keeps in the run. Named for the record of a run's steps.
template <class Run> struct FlowStep {
    const char* name;
    QFuture<bool> (*start)(const std::shared_ptr<Run>&);
};

// Told of each step as it starts (its name) once its dialog or task is under way; for tests.
void setFlowStepHook(std::function<void(const char* step)> hook);
void tellFlowStepHook(const char* step);

// A step's answer: go on, or stop here.
inline QFuture<bool> goOn(bool on = true) { return QtFuture::makeReadyFuture(on); }

namespace detail {

template <class Run>
void runStep(const std::shared_ptr<Run>& run, const std::shared_ptr<const std::vector<FlowStep<Run>>>& steps, size_t at) {
    if (at == steps->size() || !run->alive()) return run->finish();
    const FlowStep<Run>& step = (*steps)[at];
    QFuture<bool> answer = step.start(run);
    tellFlowStepHook(step.name);
    // On the application's thread, whatever became of the screen: a step ends when its dialog
    // or task does, and the run then ends unless it goes on.
    continueOn(
        QCoreApplication::instance(), answer,
        [run, steps, at](bool on) {
            if (!on) return run->finish();
            runStep(run, steps, at + 1);
        },
        [run](std::exception_ptr) { run->finish(); });
}

} // namespace detail

// Runs the steps one after the other while each answers true and the flow's screen is there; a
// failure a step lets through ends the run as well.
template <class Run> void runFlow(const std::shared_ptr<Run>& run, std::vector<FlowStep<Run>> steps) {
    detail::runStep(run, std::make_shared<const std::vector<FlowStep<Run>>>(std::move(steps)), 0);
}

// The value of a future provider once it is there.
template <class T> QFuture<T> valueOf(ProviderScope& scope, const FutureProvider<T>& provider) {
    const AsyncValue<T> now = scope.read(provider);
    if (now.hasValue()) return QtFuture::makeReadyFuture(now.value());
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> out = promise->future();
    if (now.hasError()) {
        promise->setException(now.error());
        promise->finish();
        return out;
    }
    auto sub = std::make_shared<ProviderSubscription>();
    *sub = scope.listen(provider, [sub, promise](const AsyncValue<T>& v) {
        if (v.isLoading()) return;
        auto keep = *sub;
        sub->cancel();
        if (v.hasValue()) promise->addResult(v.value());
        else promise->setException(v.error());
        promise->finish();
    });
    return out;
}

} // namespace varnoke
