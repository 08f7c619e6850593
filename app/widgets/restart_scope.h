#pragma once

#include "providers/provider_scope.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace varnoke {

// The outermost component of the running app: it holds the provider scope and the app built
// under it, and can throw both away and build them anew (a restored or moved-in shop database is
// swapped in this way without ending the process).
class RestartScope : public QWidget {
    Q_OBJECT
public:
    // Builds the app under a fresh scope.
    using Build = std::function<QWidget*(ProviderScope& scope, QWidget* parent)>;
    using Overrides = std::function<QList<ProviderOverride>()>;

    explicit RestartScope(Build build, Overrides overrides = {}, QWidget* parent = nullptr);
    ~RestartScope() override;

    // The nearest restartable scope above `w`, or null.
    static RestartScope* maybeOf(const QObject* w);

    // Disposes every provider, waits for the database to close, and builds afresh. Completes
    // once the new scope is there.
    QFuture<void> restart();

    ProviderScope* scope() const { return scope_; }
    QWidget* child() const { return child_; }
    bool closing() const { return closing_; }
    int key() const { return key_; }

private:
    void open();
    void tearDown(bool final);

    Build build_;
    Overrides overrides_;
    ProviderScope* scope_ = nullptr;
    QPointer<QWidget> child_;
    bool closing_ = false;
    int key_ = 0;
};

} // namespace varnoke
