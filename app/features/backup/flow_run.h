#pragma once

#include "data/db/database.h"
#include "providers/provider_scope.h"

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

// Continues with the future's value while the flow's screen is there; a failure ends the flow
// unless `onError` takes it.
template <class T, class F>
void then(const std::shared_ptr<FlowRun>& run, QFuture<T> f, F onValue, std::function<void(std::exception_ptr)> onError = {}) {
    whenDone(
        f, run->context.data(),
        [run, onValue = std::move(onValue)](auto... v) mutable {
            if (!run->alive()) return run->finish();
            onValue(v...);
        },
        [run, onError](std::exception_ptr e) {
            if (!run->alive() || !onError) return run->finish();
            onError(e);
        });
    if (!run->context) run->finish();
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
