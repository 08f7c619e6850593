/*
 * Shows the held sales in a dialog and hands back the one that is pressed. pickHeldSale builds a
 * stack of three pages (spinner, message, scrolling list) and subscribes to heldSalesProvider;
 * each list delivered runs show, which picks the page and rebuilds the rows. A press on a row
 * stores its sale in a shared optional and accepts the dialog, while the row's discard button asks
 * first and then removes the sale through the repository. The row and its two-line label work out
 * their height from their width, so a long summary makes its row taller.
 */
#include "features/billing/held_sales_dialog.h"

#include "data/db_errors.h"
#include "features/billing/till_common.h"
#include "features/billing/till_dialogs.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/date_format.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/busy_button.h"
#include "widgets/shared_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace varnoke {

namespace {

// A wrapped text of at most two lines, as high as those lines are in its own font (Sinhala
// letters stand taller than the Latin font's line). What does not fit ends the second line with
// "…"; the whole text is its tooltip.
class TwoLineLabel : public QLabel {
public:
    // full_ keeps the whole text, because text() holds only what is shown and may already be cut.
    // Each new width is worked out from full_, so a label that grows wider gets its words back.
    TwoLineLabel(const QString& text, QWidget* parent) : QLabel(text, parent), full_(text) {
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Fixed height together with height-for-width makes a layout give the label just the
        // height that heightForWidth returns.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    int heightForWidth(int w) const override {
        // Measures the text as it would be cut at w, not the whole text, so the height stops at
        // two lines. The 100000 is only a height that wrapping will not reach.
        const QRect r = fontMetrics().boundingRect(QRect(0, 0, w, 100000), Qt::TextWordWrap | Qt::AlignLeft, shownAt(w));
        // An empty text still takes the height of one line.
        return std::max(r.height(), fontMetrics().height());
    }
    // Before the label has a width, 360 stands in for it so that a height can be given at all.
    QSize sizeHint() const override { return {QLabel::sizeHint().width(), heightForWidth(width() > 0 ? width() : 360)}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 360)}; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        const QString shown = shownAt(contentsRect().width());
        // Setting a text makes the layout measure again, which can bring another resize; setting
        // it only when it differs ends that round.
        if (shown != text()) {
            QLabel::setText(shown);
            setToolTip(shown == full_ ? QString() : full_);
        }
    }

private:
    // The first line as it wraps at width w, and the rest on the second, cut with "…".
    QString shownAt(int w) const {
        // With no width there is nothing to wrap against, so the text stays whole.
        if (w <= 0) return full_;
        QTextLayout layout(full_, font());
        layout.beginLayout();
        qsizetype second = -1;
        bool more = false;
        // Lays out lines until the text ends or a third line appears. If the lines start at
        // characters 0, 20 and 41, second becomes 20 and the third line sets more; the result is
        // the first 20 characters plus everything from 20 on, cut to one line of width w.
        for (int i = 0;; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(w);
            if (i == 1) second = line.textStart();
            if (i == 2) {
                more = true;
                break;
            }
        }
        layout.endLayout();
        if (!more) return full_;
        // second is set by now, since a third line comes only after a second one.
        return full_.left(second) + fontMetrics().elidedText(full_.mid(second).trimmed(), Qt::ElideRight, w);
    }
    QString full_;
};

// One held sale: summary, when it was held and its total; a press picks it.
class HeldRow : public QPushButton {
public:
    HeldRow(const HeldSale& sale, const QString& symbol, std::function<void()> onDiscard, QWidget* parent)
        : QPushButton(parent) {
        const S& s = S::of(parent);
        setObjectName(QStringLiteral("heldRow-%1").arg(sale.row.id));
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-bottom: 1px solid %1;"
                                     " text-align: left; } QPushButton:hover { background: %2; }")
                          .arg(kolv::rule.name(), kolv::panelHover.name()));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 4, 8);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        const QString summary = sale.summary();
        auto* title = new TwoLineLabel(summary.isEmpty() ? s.emptyParen() : summary, this);
        title->setObjectName(QStringLiteral("heldSummary"));
        // The labels let the mouse through, so a press on the text reaches the row's button. The
        // discard button keeps its own clicks, and they do not pick the sale.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QString when = formatDate(sale.row.updatedAt, QStringLiteral("h:mm a"), languageLocale(s.languageCode()));
        auto* sub = new QLabel(when + QStringLiteral(" · ") + Money(sale.totalCents()).format(symbol), this);
        sub->setObjectName(QStringLiteral("heldWhen"));
        setTextStyle(sub, kolv::TextStyle::bodySmall);
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(title);
        column->addWidget(sub);
        row->addLayout(column, 1);
        auto* discard = new QToolButton(this);
        discard->setObjectName(QStringLiteral("heldDiscard"));
        discard->setIcon(kolvIcon(KolvIcon::remove, kolv::quiet, 20));
        discard->setToolTip(s.throwAwayTooltip());
        discard->setAutoRaise(true);
        connect(discard, &QToolButton::clicked, this, std::move(onDiscard));
        row->addWidget(discard);
        // A push button measures its own text and icon, not a layout placed inside it, so the row
        // passes on the layout's height itself.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // As high as its two texts at the width it gets.
    bool hasHeightForWidth() const override { return true; }
    // Never lower than 56: texts that need 40 give 56, texts that need 70 give 70.
    int heightForWidth(int w) const override { return std::max(56, layout()->totalHeightForWidth(w)); }
    // 412 is the fixed width of the dialog's area (460 - 48), used until the row has a width.
    QSize sizeHint() const override { return {layout()->sizeHint().width(), heightForWidth(width() > 0 ? width() : 412)}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 412)}; }
};

} // namespace

QFuture<std::optional<HeldSale>> pickHeldSale(QWidget* context) {
    const S& s = S::of(context);
    ProviderScope* scope = ProviderScope::of(context);
    // Starts empty and is filled only by a press on a row, so Close leaves it with no sale.
    auto chosen = std::make_shared<std::optional<HeldSale>>();

    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("heldSalesDialog"));
    dialog->setTitle(s.heldSalesTitle());
    auto* area = new QWidget;
    area->setFixedWidth(460 - 48);
    area->setMinimumHeight(120);
    auto* stack = new QStackedLayout(area);
    auto* spinnerPage = new QWidget(area);
    auto* sp = new QVBoxLayout(spinnerPage);
    sp->addWidget(new Spinner(32, spinnerPage), 0, Qt::AlignCenter);
    stack->addWidget(spinnerPage);
    auto* message = new QLabel(area);
    message->setObjectName(QStringLiteral("heldMessage"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    stack->addWidget(message);
    auto* scroll = new QScrollArea(area);
    scroll->setObjectName(QStringLiteral("heldList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(260);
    stack->addWidget(scroll);
    dialog->body()->addWidget(area);
    auto* close = dialogButton(QStringLiteral("heldClose"), s.closeButton(), kolv::ButtonKind::text);
    dialog->actions()->addWidget(close);
    QObject::connect(close, &QPushButton::clicked, dialog, &KolvDialog::reject);

    // Read once as the dialog is built and copied into show; "Rs" stands when there is no scope or
    // no settings value yet.
    QString symbol = QStringLiteral("Rs");
    if (scope)
        if (const auto row = scope->read(settingsStreamProvider); row.hasValue()) symbol = row.value().currencySymbol;

    auto discard = [dialog, scope](const HeldSale& sale) {
        const S& s = S::of(dialog);
        const QString summary = sale.summary();
        whenDone(
            askConfirm(dialog, QStringLiteral("discardHeld"), s.throwAwayTitle(), summary.isEmpty() ? s.heldSaleEmpty() : summary,
                       s.keepIt(), s.throwAway()),
            dialog,
            [dialog, scope, id = sale.row.id](bool yes) {
                if (!yes || !scope) return;
                // Success does nothing here: the row goes when the subscription delivers a list
                // without that sale.
                whenDone(
                    scope->read(heldCartRepoProvider)->remove(id), dialog, [] {},
                    [dialog](std::exception_ptr e) { tellFailure(dialog, "throwing a held sale away", e); });
            },
            [](std::exception_ptr) {});
    };

    auto show = [dialog, stack, message, scroll, spinnerPage, symbol, discard, chosen](
                    const AsyncValue<std::vector<HeldSale>>& list) {
        const S& s = S::of(dialog);
        // The error is tested before the value, so it decides the page even if a value is there
        // too.
        if (list.hasError()) {
            message->setText(fillText(s.couldNotLoadHeldTemplate(), {{"error", failureText(s, list.error())}}));
            stack->setCurrentWidget(message);
            return;
        }
        if (!list.hasValue()) {
            stack->setCurrentWidget(spinnerPage);
            return;
        }
        if (list.value().empty()) {
            message->setText(s.nothingOnHold());
            stack->setCurrentWidget(message);
            return;
        }
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const HeldSale& sale : list.value()) {
            // The row is created under the dialog, as content has no parent yet, and moves into
            // content when the column takes it. Both handlers hold their own copy of the sale,
            // because the list is only borrowed for this call.
            auto* row = new HeldRow(sale, symbol, [discard, sale] { discard(sale); }, dialog);
            QObject::connect(row, &QPushButton::clicked, dialog, [dialog, chosen, sale] {
                *chosen = sale;
                dialog->accept();
            });
            column->addWidget(row);
        }
        // Keeps a few rows at the top instead of spreading them over the height.
        column->addStretch();
        // The scroll area owns its widget and deletes the previous one here, with all its rows.
        scroll->setWidget(content);
        stack->setCurrentWidget(scroll);
    };
    // Without a scope nothing is subscribed, and the stack stays on its first page, the spinner.
    if (scope) {
        auto sub = std::make_shared<ProviderSubscription>(scope->listenNow(heldSalesProvider, show));
        // show holds plain pointers into the dialog, so the subscription must end with it: on
        // finishing, or on destruction if it never finished. After a normal close cancel runs for
        // both.
        QObject::connect(dialog, &KolvDialog::finished, dialog, [sub](bool) { sub->cancel(); });
        QObject::connect(dialog, &QObject::destroyed, [sub] { sub->cancel(); });
    }
    auto future = dialogAnswer(dialog, chosen);
    dialog->open();
    return future;
}

} // namespace varnoke
