#include "widgets/snack_bar.h"

#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace varnoke {

namespace {

constexpr const char* kKeepClear = "vkKeepClearOfSnackBar";

class SnackBar : public QLabel {
public:
    explicit SnackBar(QWidget* host) : QLabel(host) {
        setObjectName(QStringLiteral("snackBar"));
        setWordWrap(true);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setStyleSheet(QStringLiteral("background: %1; color: %2; border: 1px solid %3; padding: 12px 16px;")
                          .arg(kolv::panel.name(), kolv::text.name(), kolv::gold.name()));
        host->installEventFilter(this);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &QObject::deleteLater);
    }
    void place() {
        QWidget* host = parentWidget();
        const int w = std::min(560, std::max(200, host->width() - 32));
        setFixedWidth(w);
        adjustSize();
        int x = (host->width() - w) / 2;
        int y = host->height() - height() - 24;
        for (QWidget* clear : host->findChildren<QWidget*>()) {
            if (!clear->property(kKeepClear).toBool() || !clear->isVisible()) continue;
            const QRect r(clear->mapTo(host, QPoint(0, 0)), clear->size());
            if (!QRect(x, y, w, height()).intersects(r)) continue;
            // Beside it on the left when there is room, else above it.
            if (r.left() - w - 16 >= 16) x = r.left() - w - 16;
            else y = std::max(0, r.top() - height() - 8);
        }
        move(x, y);
    }
    void say(const QString& text, int durationMs) {
        setText(text);
        place();
        raise();
        show();
        timer_.start(durationMs);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == parentWidget() && e->type() == QEvent::Resize) place();
        return false;
    }

private:
    QTimer timer_;
};

} // namespace

void keepClearOfSnackBar(QWidget* w) { w->setProperty(kKeepClear, true); }

void replaceSnackBar(const QWidget* context) {
    if (!context) return;
    const QWidget* host = dialogHostOf(context);
    if (auto* bar = host->findChild<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly))
        static_cast<SnackBar*>(bar)->place();
}

void showSnackBar(QWidget* context, const QString& text, int durationMs) {
    if (!context) return;
    QWidget* host = dialogHostOf(context);
    auto* found = host->findChild<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    auto* bar = found ? static_cast<SnackBar*>(found) : new SnackBar(host);
    bar->say(text, durationMs);
}

QString snackBarText(const QWidget* context) {
    if (!context) return {};
    const QWidget* host = dialogHostOf(context);
    auto* bar = host->findChild<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    return bar ? bar->text() : QString();
}

} // namespace varnoke
