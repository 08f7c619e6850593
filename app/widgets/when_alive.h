#pragma once

#include "data/db/database.h"

#include <QCoreApplication>
#include <QPointer>

namespace varnoke {

// whenDone for a result that only matters while `guard` lives: the continuation is bound to the
// application, never to an object that may go first (a continuation whose context is gone must
// not be reached), and it is dropped when the guard is gone.
template <class T, class OnValue, class OnError>
void whenDoneWhileAlive(QFuture<T> future, QObject* guard, OnValue onValue, OnError onError) {
    QPointer<QObject> g = guard;
    whenDone(
        std::move(future), QCoreApplication::instance(),
        [g, onValue = std::move(onValue)](auto&&... value) mutable {
            if (g) onValue(std::forward<decltype(value)>(value)...);
        },
        [g, onError = std::move(onError)](std::exception_ptr e) mutable {
            if (g) onError(e);
        });
}

} // namespace varnoke
