/*
 * Supplies parts for pages and dialogs that deal with bills and similar records: a yes/no question
 * answered through a future, titles shortened around their number, a day in the screen's language
 * and the widget skeleton of a record page. The functions keep nothing about their callers, who
 * get back a future, a text or a set of widget pointers and carry on from there.
 */
#include "features/receipt/bill_ui.h"

#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/date_format.h"
#include "l10n/strings.h"
#include "widgets/shared_controls.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>

#include <QFontMetrics>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace varnoke {

// Returns at once, while the dialog is still open. The parts are named after the dialog:
// "replaceSaleDialog" gives "replaceSaleDialogText", "replaceSaleDialogNo" and
// "replaceSaleDialogYes".
QFuture<bool> askYesNo(QWidget* context, const QString& name, const QString& title, const QString& text,
                       const QString& no, const QString& yes) {
    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(name);
    dialog->setTitle(title);
    auto* label = new QLabel(text);
    label->setObjectName(name + QStringLiteral("Text"));
    label->setWordWrap(true);
    dialog->body()->addWidget(label);
    auto* noButton = new QPushButton(no);
    noButton->setObjectName(name + QStringLiteral("No"));
    setButtonKind(noButton, kolv::ButtonKind::text);
    auto* yesButton = new QPushButton(yes);
    yesButton->setObjectName(name + QStringLiteral("Yes"));
    setButtonKind(yesButton, kolv::ButtonKind::filled);
    dialog->actions()->addWidget(noButton);
    dialog->actions()->addWidget(yesButton);
    QObject::connect(noButton, &QPushButton::clicked, dialog, &KolvDialog::reject);
    QObject::connect(yesButton, &QPushButton::clicked, dialog, &KolvDialog::accept);
    // Taken before open(), so the future is in place before the user can answer.
    QFuture<bool> future = dialogAnswer(dialog);
    dialog->open();
    return future;
}

// Takes the first run of non-blanks that holds a digit: "Quotation Q-12 open" gives "Q-12". A
// title without a digit gives an empty string.
QString titleNumber(const QString& title) {
    static const QRegularExpression number(QStringLiteral("\\S*\\d\\S*"));
    return number.match(title).captured(0);
}

// Gives up the text after the number first, then the front of the text before it. At 10 pixels a
// character, "Bill 123 cancelled" in 120 pixels leaves 40 for the tail and becomes "Bill 123 ca…";
// in 70 pixels it becomes "…l 123…".
QString fitAroundNumber(const QString& title, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(title) <= width) return title;
    const QString keep = titleNumber(title);
    const qsizetype at = keep.isEmpty() ? -1 : title.indexOf(keep);
    if (at < 0) return metrics.elidedText(title, Qt::ElideRight, width);
    const QString ellipsis(QChar(0x2026));
    const QString head = title.left(at), tail = title.mid(at + keep.size());
    const int room = width - metrics.horizontalAdvance(head + keep);
    if (room >= metrics.horizontalAdvance(ellipsis)) {
        const QString rest = metrics.elidedText(tail, Qt::ElideRight, room);
        return head + keep + (rest.isEmpty() ? ellipsis : rest);
    }
    const int headRoom = width - metrics.horizontalAdvance(keep + ellipsis);
    // headRoom is negative when the number and its ellipsis alone are too wide. The number is
    // still kept whole, so the result can then be wider than `width`.
    QString start = metrics.elidedText(head, Qt::ElideLeft, std::max(0, headRoom));
    if (start.isEmpty() && !head.isEmpty()) start = ellipsis;
    return start + keep + ellipsis;
}

QString screenDay(const QWidget* context, const QDateTime& t) {
    return formatDate(t, QStringLiteral("dd MMM yyyy"), languageLocale(S::of(context).languageCode()));
}

// Call it once for a page, since it installs the page's layout. The page owns the widgets through
// their parents, so the returned pointers last no longer than it does. The object names also serve
// the style selectors, which limits each background to its own widget.
RecordPageFrame buildRecordPageFrame(QWidget* page, const QString& name) {
    RecordPageFrame f{};
    const QString screen = name + QStringLiteral("Screen");
    page->setObjectName(screen);
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // gives it.
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(screen, kolv::page.name()));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(page);
    bar->setObjectName(name + QStringLiteral("Bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#%1 { background: %2; border-bottom: 1px solid %3; }")
                           .arg(bar->objectName(), kolv::chrome.name(), kolv::rule.name()));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 8, 12, 8);
    f.title = new QLabel(bar);
    f.title->setObjectName(name + QStringLiteral("Title"));
    setTextStyle(f.title, kolv::TextStyle::titleLarge);
    // A long title gives way to the actions on a narrow window.
    f.title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    barRow->addWidget(f.title, 1);
    f.actions = new QHBoxLayout;
    f.actions->setSpacing(4);
    barRow->addLayout(f.actions);
    layout->addWidget(bar);

    auto* body = new QWidget(page);
    f.stack = new QStackedLayout(body);
    f.spinnerPage = new QWidget(body);
    auto* sc = new QVBoxLayout(f.spinnerPage);
    sc->addStretch();
    sc->addWidget(new Spinner(40, f.spinnerPage), 0, Qt::AlignHCenter);
    sc->addStretch();
    // Added first, so the spinner is what shows until the caller switches the stack.
    f.stack->addWidget(f.spinnerPage);
    f.errorPage = new QWidget(body);
    // The error page starts with an empty layout; the caller reaches it through
    // errorPage->layout().
    new QVBoxLayout(f.errorPage);
    f.stack->addWidget(f.errorPage);
    f.content = new QWidget(body);
    f.contentColumn = new QVBoxLayout(f.content);
    f.contentColumn->setContentsMargins(0, 0, 0, 0);
    f.contentColumn->setSpacing(0);
    f.banner = new QLabel(f.content);
    f.banner->setObjectName(name + QStringLiteral("Banner"));
    f.banner->setAlignment(Qt::AlignCenter);
    f.banner->setWordWrap(true);
    f.banner->setMargin(12);
    QFont bold = f.banner->font();
    bold.setBold(true);
    f.banner->setFont(bold);
    // The banner goes in first, so what the caller adds to contentColumn lands below it.
    f.contentColumn->addWidget(f.banner);
    f.stack->addWidget(f.content);
    layout->addWidget(body, 1);
    return f;
}

} // namespace varnoke
