#pragma once

#include "providers/provider_scope.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

namespace varnoke {

// Where the tour finds the controls it talks about: the widgets registered under each guide id,
// in the order they registered, and any widget that carries the id as its "guideId" property
// (the frame marks its navigation items and header buttons so).
class GuideRegistry {
public:
    void add(const QString& id, QWidget* w);
    void remove(const QString& id, QWidget* w);
    // The last registered widget of the id that is shown and has a size; then a marked one
    // within `window`; else none.
    QWidget* showing(const QString& id, const QWidget* window) const;
    // Its rectangle in `host`'s coordinates.
    std::optional<QRect> rectOf(const QString& id, const QWidget* host) const;
    // Scrolls it into the middle of the scrolling area it lies in, if any.
    void reveal(const QString& id, const QWidget* host) const;

private:
    QHash<QString, QList<QPointer<QWidget>>> byId_;
};

// One registry per provider scope.
extern const Provider<std::shared_ptr<GuideRegistry>> guideRegistryProvider;

// Marks `w` as the tour's target `id` without wrapping it.
void markGuideTarget(QWidget* w, const QString& id);

// Shows its child unchanged and registers it under its id while it lives; the id taken at
// first insertion stays for the component's life.
class GuideTarget : public QWidget {
    Q_OBJECT
public:
    GuideTarget(const QString& id, QWidget* child, QWidget* parent = nullptr);
    ~GuideTarget() override;
    QString id() const { return id_; }
    QWidget* child() const { return child_; }

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void registerOnce();
    QString id_;
    QWidget* child_;
    std::weak_ptr<GuideRegistry> registry_;
    bool registered_ = false;
};

} // namespace varnoke
