/*
 * Finds the widgets that the tour points at, measures them and scrolls them into view. A
 * GuideTarget wraps a child and enters itself in the scope's registry, while markGuideTarget only
 * sets a property that the registry searches for. rectOf and reveal both go through showing, so
 * they agree on the widget as long as nothing changes in between.
 */
#include "features/guide_target.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace varnoke {

namespace {
bool shownWithSize(const QWidget* w) { return w && w->isVisible() && w->width() > 0 && w->height() > 0; }
} // namespace

const Provider<std::shared_ptr<GuideRegistry>> guideRegistryProvider("guideRegistryProvider",
                                                                     [](Ref&) { return std::make_shared<GuideRegistry>(); });

void GuideRegistry::add(const QString& id, QWidget* w) { byId_[id].append(w); }

void GuideRegistry::remove(const QString& id, QWidget* w) {
    auto it = byId_.find(id);
    if (it == byId_.end()) return;
    // Entries whose widget has already been destroyed are cleared out along with w.
    it->removeIf([w](const QPointer<QWidget>& p) { return !p || p == w; });
}

QWidget* GuideRegistry::showing(const QString& id, const QWidget* window) const {
    const auto it = byId_.constFind(id);
    // Searched from the newest entry back, so when two pages register the same id, the later one
    // that is visible wins.
    if (it != byId_.constEnd())
        for (auto p = it->crbegin(); p != it->crend(); ++p)
            if (shownWithSize(*p)) return *p;
    if (!window) return nullptr;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->property("guideId").toString() == id && shownWithSize(w)) return w;
    return nullptr;
}

std::optional<QRect> GuideRegistry::rectOf(const QString& id, const QWidget* host) const {
    QWidget* w = showing(id, host ? host->window() : nullptr);
    if (!w || !host) return std::nullopt;
    // Goes through global coordinates, so neither widget has to be an ancestor of the other.
    return QRect(host->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->size());
}

void GuideRegistry::reveal(const QString& id, const QWidget* host) const {
    QWidget* w = showing(id, host ? host->window() : nullptr);
    if (!w) return;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            QWidget* content = area->widget();
            if (!content || !content->isAncestorOf(w)) return;
            const QPoint at = w->mapTo(content, QPoint(0, 0));
            // With the widget at y 500, 40 high, and a viewport of 300, the value is 500 + 20 -
            // 150 = 370. Near the top it can be negative, and the scroll bar limits it to its
            // range. Only the nearest scroll area is moved.
            const int middle = at.y() + w->height() / 2 - area->viewport()->height() / 2;
            area->verticalScrollBar()->setValue(middle);
            return;
        }
}

void markGuideTarget(QWidget* w, const QString& id) { w->setProperty("guideId", id); }

GuideTarget::GuideTarget(const QString& id, QWidget* child, QWidget* parent) : QWidget(parent), id_(id), child_(child) {
    setObjectName(QStringLiteral("guideTarget_") + id);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    registerOnce();
}

GuideTarget::~GuideTarget() {
    // The registry is held weakly, as it may be gone before the widget.
    if (auto r = registry_.lock()) r->remove(id_, this);
}

// Tried from the constructor, on a change of parent and on show, because the widget may not lie in
// a provider scope at first. The first success ends the attempts.
void GuideTarget::registerOnce() {
    if (registered_) return;
    ProviderScope* scope = ProviderScope::of(this);
    if (!scope || scope->disposed()) return;
    auto registry = scope->read(guideRegistryProvider);
    registry->add(id_, this);
    registry_ = registry;
    registered_ = true;
}

void GuideTarget::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ParentChange) registerOnce();
    QWidget::changeEvent(e);
}

void GuideTarget::showEvent(QShowEvent* e) {
    registerOnce();
    QWidget::showEvent(e);
}

} // namespace varnoke
