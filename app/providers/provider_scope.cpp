/*
 * Builds provider values on first use, spreads changes to whatever depends on them and drops them
 * again. A lookup creates an element, its first build records what it watches, and a later change
 * tears down and rebuilds its dependents in turn. Elements and scope share the dependency links
 * and the order of finished builds, which lets disposal run dependents first.
 */
#include "providers/provider_scope.h"

#include <QVariant>

#include <stdexcept>

namespace varnoke {

namespace {
constexpr const char* kScopeProperty = "vkProviderScope";
}

namespace detail {

void Element::ensureBuilt() {
    if (built_) return;
    // Set before the build runs, so a nested call returns at once instead of building again.
    built_ = true;
    Ref ref(scope_, *this);
    try {
        buildValue(ref);
    } catch (...) {
        // Releases the dependencies and disposers recorded before the throw, so the next read
        // starts afresh.
        tearDown();
        throw;
    }
    // Kept in the order of finished builds: dependencies before their dependents.
    auto& order = scope_.order_;
    order.erase(std::remove(order.begin(), order.end(), &provider_), order.end());
    order.push_back(&provider_);
    if (provider_.autoDispose() && !hasWatchers()) scope_.scheduleAutoDispose(*this);
}

// Leaves dependents and listeners registered, which is how rebuildOrDrop can still tell afterwards
// whether a rebuild is wanted.
void Element::tearDown() {
    ++generation_;
    auto disposers = std::move(disposers_);
    disposers_.clear();
    for (auto it = disposers.rbegin(); it != disposers.rend(); ++it) (*it)();
    for (Element* dep : dependencies_) {
        auto& list = dep->dependents_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        if (dep->provider_.autoDispose() && !dep->hasWatchers()) scope_.scheduleAutoDispose(*dep);
    }
    dependencies_.clear();
    clearValue();
    built_ = false;
}

void Element::notifyChanged() {
    callListeners();
    // Rebuilding a dependent removes and re-adds its link here, so the loop walks a copy and skips
    // those that have since left.
    const auto dependents = dependents_;
    for (Element* d : dependents)
        if (std::find(dependents_.begin(), dependents_.end(), d) != dependents_.end()) scope_.rebuildOrDrop(*d);
}

} // namespace detail

ProviderScope::ProviderScope(QList<ProviderOverride> overrides, QObject* parent)
    : QObject(parent), overrides_(std::move(overrides)) {}

ProviderScope::~ProviderScope() { disposeAll(); }

ProviderScope* ProviderScope::of(const QObject* object) {
    for (const QObject* o = object; o; o = o->parent()) {
        const QVariant v = o->property(kScopeProperty);
        if (v.isValid()) return qobject_cast<ProviderScope*>(v.value<QObject*>());
    }
    return nullptr;
}

void ProviderScope::attachTo(QObject* host) {
    host->setProperty(kScopeProperty, QVariant::fromValue<QObject*>(this));
}

detail::Element& ProviderScope::elementBase(const detail::ProviderBase& provider) {
    auto it = elements_.find(&provider);
    if (it != elements_.end()) return *it->second;
    if (disposed_) throw std::logic_error(std::string("provider scope is disposed: ") + provider.name());
    std::unique_ptr<detail::Element> e;
    // The loop runs to the end, so the last override given for a provider wins.
    for (const auto& o : overrides_)
        if (o.provider == &provider) e = o.make(*this);
    if (!e) e = provider.createElement(*this);
    auto& ref = *e;
    elements_.emplace(&provider, std::move(e));
    return ref;
}

void ProviderScope::invalidateBase(const detail::ProviderBase& provider) {
    auto it = elements_.find(&provider);
    if (it == elements_.end()) return;
    rebuildOrDrop(*it->second);
}

void ProviderScope::rebuildOrDrop(detail::Element& e) {
    const bool wasBuilt = e.built();
    // Must be taken before the teardown, because it copies the old value. It is empty for
    // AsyncValue, which has no equality, so such a rebuild always notifies.
    const std::function<bool()> unchanged = wasBuilt ? e.sameValueCheck() : std::function<bool()>();
    e.tearDown();
    if (e.hasWatchers()) {
        e.ensureBuilt();
        // A rebuild that gives the same value again is no change: nobody hears of it.
        if (unchanged && unchanged()) return;
        e.notifyChanged();
    } else if (e.provider().autoDispose()) {
        removeElement(&e.provider());
    } else if (wasBuilt) {
        // Nobody watches it: it is built afresh at its next read.
    }
}

void ProviderScope::scheduleAutoDispose(detail::Element& e) {
    if (disposed_) return;
    const detail::ProviderBase* key = &e.provider();
    std::weak_ptr<int> life = e.lifeToken();
    // Waits for the next event loop turn, so a provider released and watched again during a
    // rebuild keeps its value.
    QTimer::singleShot(0, this, [this, key, life] {
        if (!life.lock() || disposed_) return;
        auto it = elements_.find(key);
        if (it != elements_.end() && !it->second->hasWatchers()) removeElement(key);
    });
}

void ProviderScope::removeElement(const detail::ProviderBase* provider) {
    auto it = elements_.find(provider);
    if (it == elements_.end()) return;
    // Out of the map before its disposers run, so they cannot find it half torn down.
    std::unique_ptr<detail::Element> e = std::move(it->second);
    elements_.erase(it);
    order_.erase(std::remove(order_.begin(), order_.end(), provider), order_.end());
    e->tearDown();
}

void ProviderScope::disposeAll() {
    if (disposed_) return;
    disposed_ = true;
    // Turns the cancel of any outstanding subscription into a no-op.
    alive_.reset();
    const auto order = order_;
    // With builds finished as A, B, C, teardown runs C, B, A.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto found = elements_.find(*it);
        if (found != elements_.end()) found->second->tearDown();
    }
    order_.clear();
    elements_.clear();
}

} // namespace varnoke
