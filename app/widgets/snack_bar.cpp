/*
 * Keeps one label per dialog host that shows timed lines near the bottom: print outcomes first,
 * then at most one message. The free functions find that label by object name among the host's
 * direct children, and the two show functions make it when it is absent. Changes to the lines end
 * in refresh(), which drops the expired ones, joins the rest, places the label and sets the timer
 * for the next expiry. The timer calls refresh() again until no line is left and the label hides.
 */
#include "widgets/snack_bar.h"

#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QDeadlineTimer>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace varnoke {

namespace {

constexpr const char* kKeepClear = "vkKeepClearOfSnackBar";

class SnackBar : public QLabel {
public:
    explicit SnackBar(QWidget* host) : QLabel(host) {
        setObjectName(QStringLiteral("snackBar"));
        setWordWrap(true);
        // Printers' and files' words are shown as they are, never read as markup.
        setTextFormat(Qt::PlainText);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setStyleSheet(QStringLiteral("background: %1; color: %2; border: 1px solid %3; padding: 12px 16px;")
                          .arg(kolv::panel.name(), kolv::text.name(), kolv::gold.name()));
        host->installEventFilter(this);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
    }
    void place() {
        QWidget* host = parentWidget();
        // The host's width less 32, held between 200 and 560: a host of 400 gives 368, one of 1000
        // gives 560. It is fixed before adjustSize() so that the height used below is that of the
        // wrapped text.
        const int w = std::min(560, std::max(200, host->width() - 32));
        setFixedWidth(w);
        adjustSize();
        int x = (host->width() - w) / 2;
        int y = host->height() - height() - 24;
        for (QWidget* clear : host->findChildren<QWidget*>()) {
            if (!clear->property(kKeepClear).toBool() || !clear->isVisible()) continue;
            const QRect r(clear->mapTo(host, QPoint(0, 0)), clear->size());
            // Both rectangles are in the host's coordinates. With w = 560 and r.left() = 600, 600
            // - 560 - 16 = 24 leaves room, so x becomes 24; with r.left() = 590 it would be 14, so
            // the bar goes above.
            if (!QRect(x, y, w, height()).intersects(r)) continue;
            // Beside it on the left when there is room, else above it.
            if (r.left() - w - 16 >= 16) x = r.left() - w - 16;
            else y = std::max(0, r.top() - height() - 8);
        }
        move(x, y);
    }
    void takeAway() {
        lines_.clear();
        refresh();
    }
    // `print` 0: a message that replaces the last such one.
    void say(quint64 print, const QString& text, int durationMs) {
        const auto same = std::find_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.print == print; });
        Line line{print, text, QDeadlineTimer(durationMs)};
        if (same != lines_.end()) *same = line;
        else if (print) lines_.insert(std::find_if(lines_.begin(), lines_.end(), [](const Line& l) { return l.print == 0; }), line);
        else lines_.push_back(line);
        refresh();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == parentWidget() && e->type() == QEvent::Resize) place();
        return false;
    }

private:
    struct Line {
        quint64 print;
        QString text;
        QDeadlineTimer until;
    };
    // Shows the lines still in their time, or hides; the timer comes back when the next one ends.
    void refresh() {
        lines_.erase(std::remove_if(lines_.begin(), lines_.end(), [](const Line& l) { return l.until.hasExpired(); }), lines_.end());
        if (lines_.isEmpty()) {
            timer_.stop();
            clear();
            hide();
            return;
        }
        QStringList texts;
        qint64 next = std::numeric_limits<qint64>::max();
        for (const Line& l : lines_) {
            texts << l.text;
            next = std::min(next, l.until.remainingTime());
        }
        setText(texts.join(QLatin1Char('\n')));
        place();
        raise();
        QLabel::show();
        // A line can run out after the erase above and leave 0 here; the floor of 1 ms still
        // brings the timer back to remove it.
        timer_.start(int(std::max<qint64>(1, next)));
    }

    QList<Line> lines_;  // outcomes first, then the message
    QTimer timer_;
};

SnackBar* barOf(QWidget* context) {
    QWidget* host = dialogHostOf(context);
    // SnackBar declares no Q_OBJECT, so the search is for a QLabel, and the cast relies on no
    // other direct child label having this name.
    auto* found = host->findChild<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    return found ? static_cast<SnackBar*>(found) : new SnackBar(host);
}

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
    if (text.isEmpty()) barOf(context)->takeAway();
    else barOf(context)->say(0, text, durationMs);
}

void showPrintOutcome(QWidget* context, quint64 print, const QString& text, int durationMs) {
    if (!context || text.isEmpty()) return;
    barOf(context)->say(print, text, durationMs);
}

QString snackBarText(const QWidget* context) {
    if (!context) return {};
    const QWidget* host = dialogHostOf(context);
    auto* bar = host->findChild<QLabel*>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly);
    // This is all the lines joined, outcomes included; refresh() clears the text when it hides the
    // bar.
    return bar ? bar->text() : QString();
}

} // namespace varnoke
