/*
 * Shows a dialog that adds a typed quantity to a product's stock. The quantity field is cleaned on
 * each edit by the user, submit checks that the number is at least 1, and the repo books it while
 * the dialog is held open. Success stores the new figure in a shared result and closes the dialog;
 * failure shows the reason and lets the person try again. The finished handler is the one place
 * that calls onDone, so saving and cancelling report the same way.
 */
#include "features/products/add_stock_dialog.h"

#include "data/db_errors.h"
#include "domain/typed_text.h"
#include "kolv_ui/kolv_dialog.h"
#include "l10n/strings.h"
#include "l10n/texts_lists.h"
#include "providers/providers.h"
#include "widgets/busy_button.h"
#include "widgets/error_line.h"
#include "widgets/shared_controls.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace varnoke {

namespace {

constexpr int kMaxDigits = 6;

// Digits 0 to 9 only, at most six, typed or pasted: the filter alone keeps the first six digits
// (a length limit would cut a paste before its letters are taken out), and a digit typed into a
// full field is refused.
void keepDigitsOnly(QLineEdit* edit) {
    // Holds the text from before the current edit: the textEdited handler below runs ahead of
    // textChanged for the same edit, so it still finds the old text here.
    auto before = std::make_shared<QString>();
    // The text as it stands once every change has been made, not as a signal carried it.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, before] { *before = edit->text(); });
    // setText does not send textEdited, so the corrections made here do not call this handler
    // again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, before](const QString& text) {
        QString digits;
        // Moves left by one for each character removed before the cursor, so it stays beside the
        // same digit: "1a2" with the cursor at 3 becomes "12" with the cursor at 2.
        int cursor = edit->cursorPosition();
        for (int i = 0; i < text.size(); ++i) {
            if (text[i] >= u'0' && text[i] <= u'9') digits += text[i];
            else if (i < edit->cursorPosition()) --cursor;
        }
        // One digit typed into a full field. With "123456" and a 9 typed after the 3, the text is
        // "1239456"; plain truncation would give "123945" and lose the 6, so the old text is
        // restored and the cursor goes from 4 back to 3.
        if (digits.size() > kMaxDigits && before->size() >= kMaxDigits && text.size() == before->size() + 1) {
            const int at = std::max(0, edit->cursorPosition() - 1);
            edit->setText(*before);
            edit->setCursorPosition(at);
            return;
        }
        // A paste of "12a34567" into an empty field ends here as "123456"; the counted cursor
        // position 7 is then clamped to 6.
        digits.truncate(kMaxDigits);
        if (digits != text) {
            edit->setText(digits);
            edit->setCursorPosition(std::clamp(cursor, 0, int(digits.size())));
        }
    });
}

} // namespace

KolvDialog* showAddStockDialog(QWidget* context, const Product& product,
                               std::function<void(std::optional<qint64>)> onDone) {
    ProviderScope* scope = ProviderScope::of(context);
    const S& s = S::of(context);
    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("addStockDialog"));
    {
        // The title keeps to two lines.
        const QString full = fillText(s.addStockTitleTemplate(), "name", isolated(product.name));
        // The text is cut by its measured width, at the length of two lines of 340 pixels each.
        const QFontMetrics fm(kolvFont(20, 700));
        dialog->setTitle(fm.elidedText(full, Qt::ElideRight, 2 * 340));
    }
    auto* now = new QLabel(fillText(s.nowInStockTemplate(), "n", QString::number(product.stockQty)));
    now->setObjectName(QStringLiteral("addStockNow"));
    dialog->body()->addWidget(now);
    auto* label = new QLabel(s.howManyCameIn());
    setTextStyle(label, kolv::TextStyle::labelLarge);
    dialog->body()->addWidget(label);
    auto* quantity = new QLineEdit;
    quantity->setObjectName(QStringLiteral("addStockQuantity"));
    quantity->setInputMethodHints(Qt::ImhDigitsOnly);
    keepDigitsOnly(quantity);
    dialog->body()->addWidget(quantity);
    auto* error = errorLine(QStringLiteral("addStockError"));
    dialog->body()->addWidget(error);
    auto* cancel = dialogButton(QStringLiteral("addStockCancel"), s.cancel(), kolv::ButtonKind::text);
    auto* add = new BusyButton(QStringLiteral("addStockAdd"), s.add(), kolv::ButtonKind::filled);
    dialog->actions()->addWidget(cancel);
    dialog->actions()->addWidget(add);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &KolvDialog::reject);

    // Stays empty until a save succeeds, which is how onDone tells a cancelled dialog from a saved
    // one.
    auto result = std::make_shared<std::optional<qint64>>();
    QObject::connect(dialog, &KolvDialog::finished, dialog, [result, onDone](bool) {
        if (onDone) onDone(*result);
    });

    const qint64 shown = product.stockQty;
    const qint64 productId = product.id;
    auto submit = [dialog, scope, quantity, error, add, cancel, result, shown, productId] {
        if (add->busy() || dialog->isFinished() || !scope) return;
        // An empty field converts to 0, as does "000", so both fall under the same message as a
        // number that is too small.
        const qint64 n = quantity->text().trimmed().toLongLong();
        if (n < 1) {
            error->setText(S::of(dialog).typeNumberOneOrMore());
            error->show();
            return;
        }
        error->hide();
        add->setBusy(true);
        cancel->setEnabled(false);
        dialog->setDismissible(false);
        setHoldsAutoLock(dialog, true);
        QPointer<KolvDialog> d = dialog;
        // Undoes the four holds set above. Both outcomes call it first, since a failed save must
        // leave the dialog usable and closable.
        auto settle = [d, add, cancel] {
            if (!d) return;
            add->setBusy(false);
            cancel->setEnabled(true);
            d->setDismissible(true);
            setHoldsAutoLock(d, false);
        };
        // The repo gets the quantity that came in, not a new total worked out from the figure on
        // screen.
        whenDone(
            scope->read(productRepoProvider)->adjustStock(productId, n), dialog,
            [d, settle, result, shown, n] {
                settle();
                if (!d) return;
                // The figure the dialog showed plus what came in, as the person saw it.
                *result = shown + n;
                d->accept();
            },
            [d, settle, error](std::exception_ptr e) {
                settle();
                if (!d) return;
                error->setText(couldNotSaveText(d, e));
                error->show();
            });
    };
    QObject::connect(add, &QPushButton::clicked, dialog, submit);
    dialog->open();
    quantity->setFocus();
    return dialog;
}

} // namespace varnoke
