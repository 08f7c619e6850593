#pragma once

// A small provider container: named, lazily created values that live in one ProviderScope.
// A provider may watch others and is rebuilt when one of them changes; widgets listen to
// providers with a ProviderSubscription (RAII) and read them for one-shot actions. Auto-dispose
// providers drop their value once nothing listens to them or depends on them.
//
// Kinds: Provider<T> (plain), FutureProvider<T> and StreamProvider<T> (value AsyncValue<T>),
// StateProvider<T> (a value that users may set), and Family<Arg, P> (one provider per argument).
// Everything here runs on the user-interface thread.

#include "data/db/database.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <concepts>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace varnoke {

// The state of a value that arrives later: loading, data or error.
template <class T>
class AsyncValue {
public:
    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value) {
        AsyncValue a;
        a.value_ = std::move(value);
        return a;
    }
    static AsyncValue failure(std::exception_ptr e) {
        AsyncValue a;
        a.error_ = std::move(e);
        return a;
    }
    bool isLoading() const { return !value_ && !error_; }
    bool hasValue() const { return value_.has_value(); }
    bool hasError() const { return bool(error_); }
    const T& value() const { return *value_; }
    const T* valueOrNull() const { return value_ ? &*value_ : nullptr; }
    T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }
    std::exception_ptr error() const { return error_; }

private:
    std::optional<T> value_;
    std::exception_ptr error_;
};

// A source of values for a StreamProvider: given the two callbacks, it starts and returns the
// subscription that keeps it running.
template <class T>
using Stream = std::function<Subscription(std::function<void(const T&)>, std::function<void(std::exception_ptr)>)>;

template <class T> Stream<T> streamOf(Watched<T> watched) {
    return [watched](std::function<void(const T&)> onData, std::function<void(std::exception_ptr)> onError) {
        return watched.listen(std::move(onData), std::move(onError));
    };
}
// A stream that yields one value and ends.
template <class T> Stream<T> streamOfValue(T value) {
    return [value](std::function<void(const T&)> onData, std::function<void(std::exception_ptr)>) {
        onData(value);
        return Subscription();
    };
}

class ProviderScope;
class Ref;

namespace detail {

class Element;

// A provider descriptor: global, compared by address.
class ProviderBase {
public:
    ProviderBase(const char* name, bool autoDispose) : name_(name), autoDispose_(autoDispose) {}
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;
    const char* name() const { return name_; }
    bool autoDispose() const { return autoDispose_; }
    virtual std::unique_ptr<Element> createElement(ProviderScope& scope) const = 0;

private:
    const char* name_;
    bool autoDispose_;
};

class Element {
public:
    Element(ProviderScope& scope, const ProviderBase& provider) : scope_(scope), provider_(provider) {}
    virtual ~Element() = default;

    const ProviderBase& provider() const { return provider_; }
    bool built() const { return built_; }
    bool hasWatchers() const { return listenerCount_ > 0 || !dependents_.empty(); }
    // Alive while this element is; late async results check it.
    std::weak_ptr<int> lifeToken() const { return life_; }

    void ensureBuilt();
    // Drops the current value: disposers run, dependencies are released.
    void tearDown();
    // The value changed: listeners hear of it and dependents are rebuilt (or dropped).
    void notifyChanged();
    // Taken before a rebuild: whether the rebuilt value equals the one held now (none when
    // the value cannot be compared, so the rebuild always counts as a change).
    virtual std::function<bool()> sameValueCheck() { return {}; }

protected:
    virtual void buildValue(Ref& ref) = 0;
    virtual void clearValue() = 0;
    virtual void callListeners() = 0;

    ProviderScope& scope_;
    const ProviderBase& provider_;
    bool built_ = false;
    int generation_ = 0;  // bumped on every tear-down, so late async results are dropped
    int listenerCount_ = 0;

private:
    friend class varnoke::Ref;
    friend class varnoke::ProviderScope;
    std::vector<Element*> dependencies_;
    std::vector<Element*> dependents_;
    std::vector<std::function<void()>> disposers_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

template <class V>
class TypedElement : public Element {
public:
    using Element::Element;
    using Listener = std::function<void(const V&)>;

    const V& value() {
        ensureBuilt();
        return *value_;
    }
    void setValue(V v, bool notify = true) {
        value_ = std::move(v);
        if (notify) notifyChanged();
    }
    bool hasValue() const { return value_.has_value(); }
    std::function<bool()> sameValueCheck() override {
        if constexpr (std::equality_comparable<V>) {
            if (!value_) return {};
            return [this, before = *value_] { return value_ && *value_ == before; };
        } else {
            return {};
        }
    }
    std::shared_ptr<Listener> addListener(Listener l);
    void removeListener(const std::shared_ptr<Listener>& l);
    int generation() const { return generation_; }

protected:
    void clearValue() override { value_.reset(); }
    void callListeners() override {
        if (!value_) return;
        const auto copy = listeners_;
        const V current = *value_;
        for (const auto& l : copy)
            if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) (*l)(current);
    }

    std::optional<V> value_;
    std::vector<std::shared_ptr<Listener>> listeners_;
};

} // namespace detail

// What a provider's builder gets: watch (a dependency: a change rebuilds this provider), read
// (no dependency) and onDispose.
class Ref {
public:
    Ref(ProviderScope& scope, detail::Element& self) : scope_(scope), self_(self) {}
    template <class P> auto watch(const P& provider) -> typename P::Value;
    template <class P> auto read(const P& provider) -> typename P::Value;
    void onDispose(std::function<void()> f) { self_.disposers_.push_back(std::move(f)); }
    ProviderScope& scope() { return scope_; }

private:
    ProviderScope& scope_;
    detail::Element& self_;
};

// A provider made another way in one scope (tests give a database over a temporary folder).
struct ProviderOverride {
    const detail::ProviderBase* provider;
    std::function<std::unique_ptr<detail::Element>(ProviderScope&)> make;
};

// Keeps a listener registered while it lives.
class ProviderSubscription {
public:
    ProviderSubscription() = default;
    explicit ProviderSubscription(std::function<void()> cancel) : cancel_(std::make_shared<Cancel>(std::move(cancel))) {}
    void cancel() { cancel_.reset(); }
    bool active() const { return bool(cancel_); }

private:
    struct Cancel {
        explicit Cancel(std::function<void()> f) : f(std::move(f)) {}
        ~Cancel() {
            if (f) f();
        }
        Cancel(const Cancel&) = delete;
        Cancel& operator=(const Cancel&) = delete;
        std::function<void()> f;
    };
    std::shared_ptr<Cancel> cancel_;
};

// The container of every provider's value. Widgets find theirs through their parent chain.
class ProviderScope : public QObject {
    Q_OBJECT
public:
    explicit ProviderScope(QList<ProviderOverride> overrides = {}, QObject* parent = nullptr);
    ~ProviderScope() override;

    // The scope of a widget (or any object) through its parent chain; null when there is none.
    static ProviderScope* of(const QObject* object);
    // Makes `host` and everything under it find this scope.
    void attachTo(QObject* host);

    template <class P> typename P::Value read(const P& provider) { return element(provider).value(); }
    // Calls `onChange` with each new value (not with the current one); see listenNow.
    template <class P>
    ProviderSubscription listen(const P& provider, std::function<void(const typename P::Value&)> onChange);
    // The same, calling `onChange` once at once with the current value.
    template <class P>
    ProviderSubscription listenNow(const P& provider, std::function<void(const typename P::Value&)> onChange) {
        auto sub = listen(provider, onChange);
        onChange(read(provider));
        return sub;
    }
    template <class P> void set(const P& provider, typename P::Value value);
    // Drops the provider's value; it is built afresh (at once when somebody listens).
    template <class P> void invalidate(const P& provider) { invalidateBase(provider); }
    bool contains(const detail::ProviderBase& provider) const { return elements_.count(&provider) > 0; }

    // Disposes every provider, dependents first. The scope is empty afterwards.
    void disposeAll();
    bool disposed() const { return disposed_; }

private:
    friend class detail::Element;
    friend class Ref;
    template <class V> friend class detail::TypedElement;

    template <class P> auto& element(const P& provider) {
        using E = typename P::ElementType;
        return static_cast<E&>(elementBase(provider));
    }
    detail::Element& elementBase(const detail::ProviderBase& provider);
    void invalidateBase(const detail::ProviderBase& provider);
    void rebuildOrDrop(detail::Element& e);
    void scheduleAutoDispose(detail::Element& e);
    void removeElement(const detail::ProviderBase* provider);

    std::unordered_map<const detail::ProviderBase*, std::unique_ptr<detail::Element>> elements_;
    std::vector<const detail::ProviderBase*> order_;  // order of finished builds
    QList<ProviderOverride> overrides_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool disposed_ = false;
};

namespace detail {

template <class V>
std::shared_ptr<typename TypedElement<V>::Listener> TypedElement<V>::addListener(Listener l) {
    auto p = std::make_shared<Listener>(std::move(l));
    listeners_.push_back(p);
    ++listenerCount_;
    return p;
}

template <class V>
void TypedElement<V>::removeListener(const std::shared_ptr<Listener>& l) {
    auto it = std::find(listeners_.begin(), listeners_.end(), l);
    if (it == listeners_.end()) return;
    listeners_.erase(it);
    --listenerCount_;
    if (provider_.autoDispose() && !hasWatchers()) scope_.scheduleAutoDispose(*this);
}

template <class V> bool sameValue(const V& a, const V& b) {
    if constexpr (std::equality_comparable<V>) return a == b;
    else return false;
}

} // namespace detail

// A plain provider: one value computed by `create`.
template <class T>
class Provider : public detail::ProviderBase {
public:
    using Value = T;
    using ElementType = detail::TypedElement<T>;
    Provider(const char* name, std::function<T(Ref&)> create, bool autoDispose = false)
        : ProviderBase(name, autoDispose), create_(std::move(create)) {}
    std::unique_ptr<detail::Element> createElement(ProviderScope& scope) const override {
        return std::make_unique<Element>(scope, *this, create_);
    }
    ProviderOverride overrideWith(std::function<T(Ref&)> f) const {
        return {this, [this, f](ProviderScope& scope) { return std::make_unique<Element>(scope, *this, f); }};
    }

private:
    class Element : public ElementType {
    public:
        Element(ProviderScope& s, const Provider& p, std::function<T(Ref&)> f) : ElementType(s, p), create_(std::move(f)) {}
        void buildValue(Ref& ref) override { this->value_ = create_(ref); }
        std::function<T(Ref&)> create_;
    };
    std::function<T(Ref&)> create_;
};

// A state holder: starts at `initial`, changed with ProviderScope::set.
template <class T>
class StateProvider : public detail::ProviderBase {
public:
    using Value = T;
    using ElementType = detail::TypedElement<T>;
    StateProvider(const char* name, std::function<T(Ref&)> initial, bool autoDispose = false)
        : ProviderBase(name, autoDispose), initial_(std::move(initial)) {}
    std::unique_ptr<detail::Element> createElement(ProviderScope& scope) const override {
        return std::make_unique<Element>(scope, *this, initial_);
    }
    ProviderOverride overrideWith(std::function<T(Ref&)> f) const {
        return {this, [this, f](ProviderScope& scope) { return std::make_unique<Element>(scope, *this, f); }};
    }

private:
    class Element : public ElementType {
    public:
        Element(ProviderScope& s, const StateProvider& p, std::function<T(Ref&)> f) : ElementType(s, p), initial_(std::move(f)) {}
        void buildValue(Ref& ref) override { this->value_ = initial_(ref); }
        std::function<T(Ref&)> initial_;
    };
    std::function<T(Ref&)> initial_;
};

// A value that arrives later, from a QFuture.
template <class T>
class FutureProvider : public detail::ProviderBase {
public:
    using Value = AsyncValue<T>;
    using ElementType = detail::TypedElement<Value>;
    FutureProvider(const char* name, std::function<QFuture<T>(Ref&)> create, bool autoDispose = false)
        : ProviderBase(name, autoDispose), create_(std::move(create)) {}
    std::unique_ptr<detail::Element> createElement(ProviderScope& scope) const override {
        return std::make_unique<Element>(scope, *this, create_);
    }
    ProviderOverride overrideWith(std::function<QFuture<T>(Ref&)> f) const {
        return {this, [this, f](ProviderScope& scope) { return std::make_unique<Element>(scope, *this, f); }};
    }

private:
    class Element : public ElementType {
    public:
        Element(ProviderScope& s, const FutureProvider& p, std::function<QFuture<T>(Ref&)> f) : ElementType(s, p), create_(std::move(f)) {}
        void buildValue(Ref& ref) override {
            this->value_ = Value::loading();
            QFuture<T> future;
            try {
                future = create_(ref);
            } catch (...) {
                this->value_ = Value::failure(std::current_exception());
                return;
            }
            const int gen = this->generation();
            auto alive = this->lifeToken();
            // A future that is already done may answer at once, while this build still runs: the
            // build's own notification then tells the listeners.
            building_ = true;
            whenDone(
                future, &ref.scope(),
                [this, gen, alive](const T& v) {
                    if (!alive.lock() || gen != this->generation()) return;
                    this->setValue(Value::data(v), !building_);
                },
                [this, gen, alive](std::exception_ptr e) {
                    if (!alive.lock() || gen != this->generation()) return;
                    this->setValue(Value::failure(e), !building_);
                });
            building_ = false;
        }
        std::function<QFuture<T>(Ref&)> create_;
        bool building_ = false;
    };
    std::function<QFuture<T>(Ref&)> create_;
};

// The latest value of a stream.
template <class T>
class StreamProvider : public detail::ProviderBase {
public:
    using Value = AsyncValue<T>;
    using ElementType = detail::TypedElement<Value>;
    StreamProvider(const char* name, std::function<Stream<T>(Ref&)> create, bool autoDispose = false)
        : ProviderBase(name, autoDispose), create_(std::move(create)) {}
    std::unique_ptr<detail::Element> createElement(ProviderScope& scope) const override {
        return std::make_unique<Element>(scope, *this, create_);
    }
    ProviderOverride overrideWith(std::function<Stream<T>(Ref&)> f) const {
        return {this, [this, f](ProviderScope& scope) { return std::make_unique<Element>(scope, *this, f); }};
    }

private:
    class Element : public ElementType {
    public:
        Element(ProviderScope& s, const StreamProvider& p, std::function<Stream<T>(Ref&)> f) : ElementType(s, p), create_(std::move(f)) {}
        void buildValue(Ref& ref) override {
            this->value_ = Value::loading();
            Stream<T> stream;
            try {
                stream = create_(ref);
            } catch (...) {
                this->value_ = Value::failure(std::current_exception());
                return;
            }
            const int gen = this->generation();
            building_ = true;
            auto sub = std::make_shared<Subscription>(stream(
                [this, gen](const T& v) {
                    if (gen != this->generation()) return;
                    this->setValue(Value::data(v), !building_);
                },
                [this, gen](std::exception_ptr e) {
                    if (gen != this->generation()) return;
                    this->setValue(Value::failure(e), !building_);
                }));
            building_ = false;
            ref.onDispose([sub] { sub->cancel(); });
        }
        std::function<Stream<T>(Ref&)> create_;
        bool building_ = false;
    };
    std::function<Stream<T>(Ref&)> create_;
};

// One provider per argument, made on first use and kept.
template <class Arg, class P>
class Family {
public:
    using Make = std::function<std::unique_ptr<P>(const Arg&)>;
    explicit Family(Make make) : make_(std::move(make)) {}
    const P& operator()(const Arg& arg) const {
        auto it = made_.find(arg);
        if (it == made_.end()) it = made_.emplace(arg, make_(arg)).first;
        return *it->second;
    }

private:
    Make make_;
    mutable std::map<Arg, std::unique_ptr<P>> made_;
};

// ---- templates of Ref and ProviderScope

template <class P> auto Ref::watch(const P& provider) -> typename P::Value {
    auto& dep = scope_.element(provider);
    auto& mine = self_.dependencies_;
    if (std::find(mine.begin(), mine.end(), &dep) == mine.end()) {
        mine.push_back(&dep);
        dep.dependents_.push_back(&self_);
    }
    return dep.value();
}

template <class P> auto Ref::read(const P& provider) -> typename P::Value {
    return scope_.read(provider);
}

template <class P>
ProviderSubscription ProviderScope::listen(const P& provider, std::function<void(const typename P::Value&)> onChange) {
    auto& e = element(provider);
    e.ensureBuilt();
    auto listener = e.addListener(std::move(onChange));
    std::weak_ptr<int> alive = alive_;
    const detail::ProviderBase* key = &provider;
    return ProviderSubscription([this, alive, key, listener] {
        if (!alive.lock()) return;
        auto it = elements_.find(key);
        if (it == elements_.end()) return;
        static_cast<typename P::ElementType&>(*it->second).removeListener(listener);
    });
}

template <class P> void ProviderScope::set(const P& provider, typename P::Value value) {
    auto& e = element(provider);
    e.ensureBuilt();
    if (e.hasValue() && detail::sameValue(e.value(), value)) return;
    e.setValue(std::move(value));
}

} // namespace varnoke
