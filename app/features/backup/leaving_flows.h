#pragma once

#include "data/db/database.h"
#include "providers/provider_scope.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QWidget>

#include <memory>

namespace varnoke {

// The owner's ways of taking the shop away from this computer, started from the backup section:
// moving it to a new computer, keeping it in a file and starting again with an empty shop, and
// removing it altogether. Each completes when it ends; one that clears restarts the app (the
// first two) or ends the process (removal). After every wait each step checks that its screen is
// still there and quietly stops when it is not; a dialog taken away by auto-lock counts as Cancel.
QFuture<void> changeDevice(QWidget* context, ProviderScope& scope);
QFuture<void> startNewShop(QWidget* context, ProviderScope& scope);
QFuture<void> removeFromThisComputer(QWidget* context, ProviderScope& scope);

// Restarts the app in place (a staged restore is swapped in as the database opens again); without
// a restartable scope, asks the user to open the program again and ends the process.
QFuture<void> restartVarnoke(QWidget* context);

// A message with one "OK"; a press outside closes it too.
QFuture<void> tell(QWidget* context, const QString& title, const QString& body, bool dismissible = true);
// Whether the typed text is the confirmation word, whatever its case and blanks around it.
bool isRemoveWord(const QString& typed);

// A progress dialog that nothing but the end of the task closes, and that keeps auto-lock away.
QWidget* showBusy(QWidget* context, const QString& text);
void closeBusy(QWidget* dialog);

// Shows the progress dialog while `task` runs; its value, or its failure passed on.
template <class T> QFuture<T> busy(QWidget* context, const QString& text, QFuture<T> task) {
    QPointer<QWidget> dialog = showBusy(context, text);
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> out = promise->future();
    auto close = [dialog] {
        if (dialog) closeBusy(dialog);
    };
    whenDone(
        task, QCoreApplication::instance(),
        [promise, close](auto... value) {
            close();
            if constexpr (sizeof...(value) > 0) promise->addResult(value...);
            promise->finish();
        },
        [promise, close](std::exception_ptr e) {
            close();
            promise->setException(e);
            promise->finish();
        });
    return out;
}

} // namespace varnoke
