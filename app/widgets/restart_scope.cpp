#include "widgets/restart_scope.h"

#include "data/db/database.h"
#include "kolv_ui/kolv_dialog.h"
#include "providers/providers.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTimer>
#include <QVBoxLayout>

namespace varnoke {

RestartScope::RestartScope(Build build, Overrides overrides, QWidget* parent)
    : QWidget(parent), build_(std::move(build)), overrides_(std::move(overrides)) {
    setObjectName(QStringLiteral("restartScope"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    open();
}

// Deleted before its window (the runner's main does so once the event loop has ended), or with
// it: either way only what the scope itself holds is reached.
RestartScope::~RestartScope() { tearDown(true); }

RestartScope* RestartScope::maybeOf(const QObject* w) {
    for (const QObject* o = w; o; o = o->parent())
        if (auto* r = qobject_cast<RestartScope*>(const_cast<QObject*>(o))) return r;
    return nullptr;
}

void RestartScope::open() {
    ++key_;
    scope_ = new ProviderScope(overrides_ ? overrides_() : QList<ProviderOverride>{}, this);
    auto* host = new QWidget(this);
    host->setObjectName(QStringLiteral("scopeHost"));
    scope_->attachTo(host);
    auto* hostLayout = new QVBoxLayout(host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->addWidget(build_(*scope_, host));
    child_ = host;
    layout()->addWidget(host);
    host->show();
}

void RestartScope::tearDown(bool final) {
    // Screens, timers and everything below go first, then every provider (the database's close
    // starts and is left pending: a restart waits for it, and so does the program's end). A dialog, a picker or the system's print dialog asked for from
    // inside goes with them: its answer would reach nobody. At the end no event loop runs to
    // delete them later, and what they hold refers to the screens.
    KolvDialog::closeWithin(this, final);
    if (child_) delete child_.data();
    if (scope_) {
        scope_->disposeAll();
        delete scope_;
        scope_ = nullptr;
    }
}

QFuture<void> RestartScope::restart() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    if (closing_) {
        promise->finish();
        return done;
    }
    closing_ = true;
    if (child_) child_->hide();
    QPointer<RestartScope> self = this;
    // At the next turn of the event loop, so the caller (a button of the old app) has returned.
    QTimer::singleShot(0, this, [self, promise] {
        if (!self) return promise->finish();
        self->tearDown(false);
        auto reopen = [self, promise] {
            if (self) {
                self->closing_ = false;
                self->open();
            }
            promise->finish();
        };
        std::optional<QFuture<void>> pending = pendingDatabaseClose();
        if (!pending) return reopen();
        // Not bound to the scope, which may go while the old database closes: the close is
        // still cleared, and the reopening then does nothing.
        const auto closed = [reopen](auto...) {
            pendingDatabaseClose().reset();
            reopen();
        };
        whenDone(*pending, QCoreApplication::instance(), closed, closed);
    });
    return done;
}

} // namespace varnoke
