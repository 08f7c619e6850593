/*
 * Builds three dialogs on KolvDialog, for a custom item, a quotation's last valid day and a yes/no
 * question, and returns each answer as a QFuture. The answer lives in shared pointers held by both
 * the button handlers and the closure or pointer given to dialogAnswer, so it does not depend on
 * the local variables of a function that has returned. The confirming button writes its answer
 * before it calls accept, and dialogAnswer is set up before open.
 */
#include "features/billing/till_dialogs.h"

#include "data/db/database.h"
#include "features/billing/till_common.h"
#include "kolv_ui/kolv_date_picker.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "widgets/busy_button.h"
#include "widgets/form_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <memory>

namespace varnoke {

QFuture<std::optional<CustomItem>> askCustomItem(QWidget* context, const QString& currencySymbol, qint64 startQty) {
    const S& s = S::of(context);
    // Starts empty and is filled only by tryAdd, so leaving through Cancel stores no item.
    auto result = std::make_shared<std::optional<CustomItem>>();

    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("customItemDialog"));
    dialog->setTitle(s.addCustomItemTitle());
    auto* content = new QWidget;
    content->setFixedWidth(380);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* sub = new QLabel(s.customItemSub(), content);
    sub->setWordWrap(true);
    setTextStyle(sub, kolv::TextStyle::bodySmall);
    column->addWidget(sub);

    auto* name = new FormField(QStringLiteral("customName"), content);
    name->setLabel(s.nameOnBill());
    name->edit()->setMaxLength(150);
    auto* counter = new QLabel(QStringLiteral("0/150"), content);
    counter->setObjectName(QStringLiteral("customNameCounter"));
    counter->setAlignment(Qt::AlignRight);
    setTextStyle(counter, kolv::TextStyle::bodySmall);
    // The count is of the raw text, in the same UTF-16 units as the field's limit: " Tea " shows
    // 5/150, though tryAdd trims it to three characters. With the label as context object, the
    // connection ends when the label is destroyed.
    QObject::connect(name->edit(), &QLineEdit::textChanged, counter,
                     [counter](const QString& t) { counter->setText(QStringLiteral("%1/150").arg(t.size())); });
    column->addWidget(name);
    column->addWidget(counter);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* price = new FormField(QStringLiteral("customPrice"), content);
    price->setLabel(fillText(s.priceEachTemplate(), {{"symbol", currencySymbol}}));
    price->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* qty = new FormField(QStringLiteral("customQty"), content);
    qty->setLabel(s.qtyLabel());
    qty->edit()->setMaxLength(5);
    // Keeps out signs and letters, but empty text and 0 still pass; tryAdd refuses those two.
    qty->edit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), qty->edit()));
    qty->edit()->setText(QString::number(startQty));
    row->addWidget(price, 3);
    row->addWidget(qty, 2);
    column->addLayout(row);
    dialog->body()->addWidget(content);

    auto* cancel = dialogButton(QStringLiteral("customCancel"), s.cancel(), kolv::ButtonKind::text);
    auto* add = dialogButton(QStringLiteral("customAdd"), s.add(), kolv::ButtonKind::filled);
    dialog->actions()->addWidget(cancel);
    dialog->actions()->addWidget(add);

    // Runs on each press of Add and either marks the fields or stores the item and closes the
    // dialog. The strings are fetched again through the dialog instead of keeping the outer
    // reference.
    auto tryAdd = [dialog, name, price, qty, result, context = QPointer<QWidget>(context)] {
        const S& s = S::of(dialog);
        const QString n = name->text().trimmed();
        const auto p = Money::tryParse(price->text());
        bool qtyOk = false;
        const qint64 q = qty->text().trimmed().toLongLong(&qtyOk);
        // All three errors are set before the check below returns, so one press marks every wrong
        // field and passes nullopt for those now right. A name of blanks with quantity 0 marks
        // both at once: the trimmed name is empty, and 0 parses but is not above 0.
        name->setError(n.isEmpty() ? std::optional<QString>(s.typeAName()) : std::nullopt);
        price->setError(p ? std::nullopt : std::optional<QString>(s.typeThePrice()));
        qty->setError(qtyOk && q > 0 ? std::nullopt : std::optional<QString>(s.typeHowMany()));
        if (n.isEmpty() || !p || !qtyOk || q <= 0) return;
        *result = CustomItem{n, *p, q};
        // Comes after the item is stored, because accepting ends the dialog and the answer has to
        // be in place by then.
        dialog->accept();
    };
    QObject::connect(add, &QPushButton::clicked, dialog, tryAdd);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &KolvDialog::reject);
    auto future = dialogAnswer(dialog, result);
    dialog->open();
    name->edit()->setFocus();
    return future;
}

QFuture<std::optional<QDate>> askQuotationDate(QWidget* context, const QString& totalText, const QDate& proposed) {
    const S& s = S::of(context);
    // One date shared by the text, the picker's handler and the final answer. It holds the
    // proposed day from the start, so pressing the make button without a change returns that day.
    auto until = std::make_shared<QDate>(proposed);

    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("quotationDateDialog"));
    dialog->setTitle(s.makeAQuotation());
    auto* text = new QLabel;
    text->setObjectName(QStringLiteral("quotationDateText"));
    text->setWordWrap(true);
    // Rewrites the whole sentence from the current *until, now and after each pick. The strings
    // are looked up through the dialog, since the label has no parent yet at the first call.
    auto show = [text, totalText, until, dialog] {
        text->setText(fillText(S::of(dialog).quotationDialogTemplate(), {{"total", totalText}, {"day", dayText(dialog, *until)}}));
    };
    show();
    dialog->body()->addWidget(text);
    auto* change = new QPushButton(kolvIcon(KolvIcon::calendar, kolv::gold, 18), s.changeValidDate());
    change->setObjectName(QStringLiteral("changeValidDate"));
    setButtonKind(change, kolv::ButtonKind::outlined);
    dialog->body()->addWidget(change, 0, Qt::AlignLeft);
    QObject::connect(change, &QPushButton::clicked, dialog, [dialog, until, show] {
        // Read at each click, not when the dialog opens: if it stays open past midnight, the
        // picker's first day is the new one. The last day offered is 730 days after it.
        const QDate today = nowFor(dialog).date();
        whenDone(
            pickDate(dialog, *until, today, today.addDays(730)), dialog,
            [until, show](const std::optional<QDate>& d) {
                // A picker closed without a day leaves the earlier date and its text standing.
                if (!d) return;
                *until = *d;
                // Needs the new date stored first, as it reads it through the same pointer.
                show();
            },
            [](std::exception_ptr) {});
    });
    auto* cancel = dialogButton(QStringLiteral("quotationDateCancel"), s.cancel(), kolv::ButtonKind::text);
    auto* make = dialogButton(QStringLiteral("makeQuotationButton"), s.makeQuotation(), kolv::ButtonKind::filled);
    dialog->actions()->addWidget(cancel);
    dialog->actions()->addWidget(make);
    // The date is never empty, so it cannot tell whether the offer was taken; this flag does.
    auto chosen = std::make_shared<bool>(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &KolvDialog::reject);
    QObject::connect(make, &QPushButton::clicked, dialog, [dialog, chosen] {
        *chosen = true;
        dialog->accept();
    });
    // Reads the date when the answer is made, so the last day picked counts. After Cancel *until
    // still holds a date, but accepted is false and the answer is nullopt; an accept that did not
    // come from the make button gives nullopt as well.
    auto future = dialogAnswer(dialog, [until, chosen](bool accepted) -> std::optional<QDate> {
        return accepted && *chosen ? std::optional<QDate>(*until) : std::nullopt;
    });
    dialog->open();
    return future;
}

// The object name is also the prefix for the parts: "removeLine" gives "removeLineText",
// "removeLineNo" and "removeLineYes", so code that finds widgets by name depends on these endings.
QFuture<bool> askConfirm(QWidget* context, const QString& objectName, const QString& title, const QString& text,
                         const QString& noText, const QString& yesText) {
    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(objectName);
    dialog->setTitle(title);
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setObjectName(objectName + QStringLiteral("Text"));
    dialog->body()->addWidget(label);
    auto* no = dialogButton(objectName + QStringLiteral("No"), noText, kolv::ButtonKind::text);
    auto* yes = dialogButton(objectName + QStringLiteral("Yes"), yesText, kolv::ButtonKind::filled);
    dialog->actions()->addWidget(no);
    dialog->actions()->addWidget(yes);
    // False until the yes button is pressed, so any other way of closing the dialog counts as no.
    auto answer = std::make_shared<bool>(false);
    QObject::connect(no, &QPushButton::clicked, dialog, &KolvDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = true;
        dialog->accept();
    });
    // Both conditions must hold: the dialog was accepted, and it was the yes button that did it.
    QFuture<bool> future = dialogAnswer(dialog, [answer](bool accepted) -> bool { return accepted && *answer; });
    dialog->open();
    return future;
}

} // namespace varnoke
