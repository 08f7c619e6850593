#include "features/products/product_form.h"

#include "data/db_errors.h"
#include "data/repos/product_repo.h"
#include "domain/money.h"
#include "kolv_ui/kolv_burst.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_widgets.h"
#include "l10n/strings.h"
#include "providers/providers.h"
#include "widgets/busy_button.h"
#include "widgets/error_line.h"
#include "widgets/form_field.h"
#include "widgets/shared_controls.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace varnoke {

namespace {

constexpr int kFormWidth = 400;
constexpr int kNameMax = 150;

QString centsText(qint64 cents) {
    const qint64 whole = cents / 100;
    const qint64 rest = std::abs(cents % 100);
    const QString sign = cents < 0 && whole == 0 ? QStringLiteral("-") : QString();
    return sign + QString::number(whole) + u'.' + QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
}

std::optional<QString> blankAsNone(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

std::optional<qint64> parseWholeNumber(const QString& text) {
    static const QRegularExpression rule(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!rule.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

KolvDialog* showProductForm(QWidget* context, std::optional<Product> existing) {
    ProviderScope* scope = ProviderScope::of(context);
    const S& s = S::of(context);
    const bool editing = existing.has_value();
    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("productForm"));
    dialog->setTitle(editing ? s.editProduct() : s.addProduct());

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget;
    form->setFixedWidth(kFormWidth);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto field = [&](const QString& name, const QString& label, const QString& text) {
        auto* f = new FormField(name);
        f->setLabel(label);
        f->edit()->setText(text);
        column->addWidget(f);
        return f;
    };
    auto* name = field(QStringLiteral("productName"), s.productNameLabel(), editing ? existing->name : QString());
    name->edit()->setMaxLength(kNameMax);
    auto* counter = new QLabel;
    counter->setObjectName(QStringLiteral("productNameCounter"));
    counter->setAlignment(Qt::AlignRight);
    setTextStyle(counter, kolv::TextStyle::bodySmall);
    column->addWidget(counter);
    auto updateCounter = [counter, name] {
        counter->setText(QStringLiteral("%1/%2").arg(name->text().size()).arg(kNameMax));
    };
    updateCounter();
    QObject::connect(name->edit(), &QLineEdit::textChanged, counter, updateCounter);
    auto* price = field(QStringLiteral("productPrice"), s.priceLabel(), editing ? centsText(existing->priceCents) : QString());
    auto* cost = field(QStringLiteral("productCost"), s.costPriceLabel(),
                       editing && existing->costPriceCents ? centsText(*existing->costPriceCents) : QString());
    auto* sku = field(QStringLiteral("productSku"), s.itemCodeLabel(), editing ? existing->sku.value_or(QString()) : QString());
    auto* barcode = field(QStringLiteral("productBarcode"), s.barcodeLabel(),
                          editing ? existing->barcode.value_or(QString()) : QString());
    for (FormField* f : {price, cost}) f->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    KolvBurst::setTakesCodes(barcode->edit());
    auto* track = new KolvTickBox(s.countStock());
    track->setObjectName(QStringLiteral("productTrackStock"));
    track->setChecked(editing && existing->trackStock);
    column->addWidget(track);
    const qint64 storedQty = editing ? existing->stockQty : 0;
    const qint64 storedThreshold = editing ? existing->lowStockThreshold : 5;
    auto* qty = field(QStringLiteral("productStockQty"), s.stockQuantity(), QString::number(storedQty));
    auto* threshold = field(QStringLiteral("productLowStock"), s.warnWhenLow(), QString::number(storedThreshold));
    for (FormField* f : {qty, threshold}) f->edit()->setInputMethodHints(Qt::ImhPreferNumbers);
    auto showStockFields = [qty, threshold, track] {
        qty->setVisible(track->isChecked());
        threshold->setVisible(track->isChecked());
    };
    showStockFields();
    QObject::connect(track, &QCheckBox::toggled, dialog, showStockFields);
    auto* failure = errorLine(QStringLiteral("productFormError"));
    column->addWidget(failure);
    scroll->setWidget(form);
    scroll->setFixedWidth(kFormWidth + 12);
    const int room = dialogHostOf(context) ? dialogHostOf(context)->height() - 220 : 520;
    scroll->setMaximumHeight(std::max(200, room));
    scroll->setMinimumHeight(std::min(std::max(200, room), form->sizeHint().height() + 40));
    dialog->body()->addWidget(scroll);

    auto* cancel = dialogButton(QStringLiteral("productCancel"), s.cancel(), kolv::ButtonKind::text);
    auto* save = new BusyButton(QStringLiteral("productSave"), s.save(), kolv::ButtonKind::filled);
    dialog->actions()->addWidget(cancel);
    dialog->actions()->addWidget(save);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &KolvDialog::reject);
    dialog->setCancelButton(cancel);

    const std::optional<qint64> productId = editing ? std::optional<qint64>(existing->id) : std::nullopt;
    auto submit = [dialog, scope, productId, name, price, cost, sku, barcode, track, qty, threshold, failure, save, cancel,
                   storedQty, storedThreshold] {
        if (save->busy() || dialog->isFinished() || !scope) return;
        const S& s = S::of(dialog);
        const std::optional<Money> priceValue = Money::tryParse(price->text());
        const bool costBlank = cost->text().trimmed().isEmpty();
        const std::optional<Money> costValue = costBlank ? std::nullopt : Money::tryParse(cost->text());
        const std::optional<qint64> qtyValue = parseWholeNumber(qty->text());
        const std::optional<qint64> thresholdValue = parseWholeNumber(threshold->text());
        auto rule = [](bool broken, const QString& message) { return broken ? std::optional<QString>(message) : std::nullopt; };
        name->setError(rule(name->text().trimmed().isEmpty(), s.required()));
        price->setError(rule(!priceValue, s.typeAPrice()));
        cost->setError(rule(!costBlank && !costValue, s.typeAnAmountShort()));
        qty->setError(rule(track->isChecked() && !qtyValue, s.typeAWholeNumber()));
        threshold->setError(rule(track->isChecked() && !thresholdValue, s.typeAWholeNumber()));
        for (FormField* f : {name, price, cost, qty, threshold})
            if (!f->error().isEmpty()) return;

        ProductsCompanion c = ProductsCompanion::insert(name->text().trimmed());
        c.priceCents = priceValue->cents();
        c.costPriceCents = costValue ? std::optional<qint64>(costValue->cents()) : std::nullopt;
        c.sku = blankAsNone(sku->text());
        c.barcode = blankAsNone(barcode->text());
        c.trackStock = track->isChecked();
        // Hidden stock fields write back what was stored, whatever they hold.
        c.stockQty = track->isChecked() ? *qtyValue : storedQty;
        c.lowStockThreshold = track->isChecked() ? *thresholdValue : storedThreshold;

        failure->hide();
        save->setBusy(true);
        // A save in progress cannot be walked away from: the outcome must be seen.
        cancel->setEnabled(false);
        dialog->setDismissible(false);
        setHoldsAutoLock(dialog, true);
        auto repo = scope->read(productRepoProvider);
        QPointer<KolvDialog> d = dialog;
        auto settle = [d, save, cancel] {
            if (!d) return;
            save->setBusy(false);
            cancel->setEnabled(true);
            d->setDismissible(true);
            setHoldsAutoLock(d, false);
        };
        auto onSaved = [d, settle] {
            settle();
            if (d) d->accept();
        };
        auto onFailed = [d, failure, settle](std::exception_ptr e) {
            settle();
            if (!d) return;
            try {
                std::rethrow_exception(e);
            } catch (const DuplicateBarcodeException& dup) {
                failure->setText(fillText(S::of(d).barcodeTakenTemplate(), "barcode", dup.barcode()));
            } catch (...) {
                failure->setText(couldNotSaveText(d, e));
            }
            failure->show();
        };
        if (productId) whenDone(repo->update(*productId, c), dialog, onSaved, onFailed);
        else whenDone(repo->create(c), dialog, [onSaved](qint64) { onSaved(); }, onFailed);
    };
    QObject::connect(save, &QPushButton::clicked, dialog, submit);
    dialog->open();
    name->setFocus();
    return dialog;
}

} // namespace varnoke
