/*
 * Shows the form that adds a product or changes an existing one. showProductForm fills a shared
 * ProductForm, which the build steps complete with controls and the Save button's handler keeps
 * alive. A press on Save runs trySave: readFields turns the texts into a companion or marks the
 * faulty fields, then the repo creates or updates. The dialog is held open until the outcome
 * arrives, closing on success and showing the failure otherwise. The dialog and product must be
 * set before the fields are built, as those read both.
 */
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

// Writes cents with two decimals: 1205 gives "12.05". Integer division loses the sign when the
// whole part is 0, so it is added by hand then: -5 gives "-0.05", while -1250 gets its minus from
// the whole part, "-12.50".
QString centsText(qint64 cents) {
    const qint64 whole = cents / 100;
    const qint64 rest = std::abs(cents % 100);
    const QString sign = cents < 0 && whole == 0 ? QStringLiteral("-") : QString();
    return sign + QString::number(whole) + u'.' + QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
}

// Optional codes are stored as none rather than as empty text, and spaces alone count as blank.
std::optional<QString> blankAsNone(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

} // namespace

std::optional<qint64> parseWholeNumber(const QString& text) {
    // The pattern admits an optional sign and plain digits, so "+7" and "-3" pass while "12.5" and
    // an empty text do not. Digits too many for 64 bits pass the pattern but fail the conversion
    // below, and also give none.
    static const QRegularExpression rule(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!rule.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

namespace {

// The form's controls and the product being changed, shared by the steps of a save.
struct ProductForm {
    KolvDialog* dialog = nullptr;
    ProviderScope* scope = nullptr;
    // None means a new product; the title, the starting texts and the choice between create and
    // update all follow from it.
    std::optional<Product> existing;
    FormField* name = nullptr;
    FormField* price = nullptr;
    FormField* cost = nullptr;
    FormField* sku = nullptr;
    FormField* barcode = nullptr;
    KolvTickBox* track = nullptr;
    FormField* qty = nullptr;
    FormField* threshold = nullptr;
    QLabel* failure = nullptr;
    QPushButton* cancel = nullptr;
    BusyButton* save = nullptr;
    // Written back while stock is not counted, whatever the hidden fields hold.
    qint64 storedQty = 0;
    qint64 storedThreshold = 5;
};
using FormPtr = std::shared_ptr<ProductForm>;

// The name with its counter, price, cost, item code, barcode, and the stock fields shown while
// stock is counted, filled from the product being changed, in a scrolling column sized to the
// window.
void buildFields(ProductForm& f, QWidget* context, const S& s) {
    const bool editing = f.existing.has_value();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget;
    form->setFixedWidth(kFormWidth);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Each call appends its field to the column, so the order of the calls is the order on screen.
    auto field = [&](const QString& objectName, const QString& label, const QString& text) {
        auto* box = new FormField(objectName);
        box->setLabel(label);
        box->edit()->setText(text);
        column->addWidget(box);
        return box;
    };
    const Product* p = editing ? &*f.existing : nullptr;
    f.name = field(QStringLiteral("productName"), s.productNameLabel(), p ? p->name : QString());
    f.name->edit()->setMaxLength(kNameMax);
    auto* counter = new QLabel;
    counter->setObjectName(QStringLiteral("productNameCounter"));
    counter->setAlignment(Qt::AlignRight);
    setTextStyle(counter, kolv::TextStyle::bodySmall);
    column->addWidget(counter);
    // Captures the control pointers by value, not the reference f, as it goes on running after
    // buildFields has returned.
    auto updateCounter = [counter, name = f.name] {
        counter->setText(QStringLiteral("%1/%2").arg(name->text().size()).arg(kNameMax));
    };
    updateCounter();
    QObject::connect(f.name->edit(), &QLineEdit::textChanged, counter, updateCounter);
    f.price = field(QStringLiteral("productPrice"), s.priceLabel(), p ? centsText(p->priceCents) : QString());
    // A product without a cost price shows an empty field, whereas a cost of zero shows "0.00";
    // readFields keeps the same difference when saving.
    const QString costText = p && p->costPriceCents ? centsText(*p->costPriceCents) : QString();
    f.cost = field(QStringLiteral("productCost"), s.costPriceLabel(), costText);
    f.sku = field(QStringLiteral("productSku"), s.itemCodeLabel(), p ? p->sku.value_or(QString()) : QString());
    f.barcode = field(QStringLiteral("productBarcode"), s.barcodeLabel(), p ? p->barcode.value_or(QString()) : QString());
    for (FormField* money : {f.price, f.cost}) money->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    KolvBurst::setTakesCodes(f.barcode->edit());
    f.track = new KolvTickBox(s.countStock());
    f.track->setObjectName(QStringLiteral("productTrackStock"));
    f.track->setChecked(p && p->trackStock);
    column->addWidget(f.track);
    f.storedQty = p ? p->stockQty : 0;
    // A new product starts with 0 in stock and a warning level of 5. These values are also what
    // gets saved if stock counting stays off.
    f.storedThreshold = p ? p->lowStockThreshold : 5;
    f.qty = field(QStringLiteral("productStockQty"), s.stockQuantity(), QString::number(f.storedQty));
    f.threshold = field(QStringLiteral("productLowStock"), s.warnWhenLow(), QString::number(f.storedThreshold));
    for (FormField* count : {f.qty, f.threshold}) count->edit()->setInputMethodHints(Qt::ImhPreferNumbers);
    auto showStockFields = [qty = f.qty, threshold = f.threshold, track = f.track] {
        qty->setVisible(track->isChecked());
        threshold->setVisible(track->isChecked());
    };
    // The tick was set before the signal is connected, so the first showing or hiding has to be
    // done by hand.
    showStockFields();
    QObject::connect(f.track, &QCheckBox::toggled, f.dialog, showStockFields);
    f.failure = errorLine(QStringLiteral("productFormError"));
    column->addWidget(f.failure);
    scroll->setWidget(form);
    scroll->setFixedWidth(kFormWidth + 12);
    // Leaves 220 pixels of the host's height for the rest of the dialog, but gives the fields at
    // least 200: a host of 700 allows 480, and one of 300 would allow 80 and gets 200. With no
    // host, 520 is used.
    const int room = dialogHostOf(context) ? dialogHostOf(context)->height() - 220 : 520;
    scroll->setMaximumHeight(std::max(200, room));
    // Asks for the content's height plus 40, capped at the maximum above, so a short form does not
    // claim the whole room.
    scroll->setMinimumHeight(std::min(std::max(200, room), form->sizeHint().height() + 40));
    f.dialog->body()->addWidget(scroll);
}

// Cancel, and Save, which shows that it is busy while saving.
void buildActions(ProductForm& f, const S& s) {
    f.cancel = dialogButton(QStringLiteral("productCancel"), s.cancel(), kolv::ButtonKind::text);
    f.save = new BusyButton(QStringLiteral("productSave"), s.save(), kolv::ButtonKind::filled);
    f.dialog->actions()->addWidget(f.cancel);
    f.dialog->actions()->addWidget(f.save);
    QObject::connect(f.cancel, &QPushButton::clicked, f.dialog, &KolvDialog::reject);
    f.dialog->setCancelButton(f.cancel);
}

// The product the fields describe; none, with each field's fault shown, when one is wrong.
std::optional<ProductsCompanion> readFields(const ProductForm& f) {
    const S& s = S::of(f.dialog);
    const std::optional<Money> priceValue = Money::tryParse(f.price->text());
    const bool costBlank = f.cost->text().trimmed().isEmpty();
    // A blank cost is allowed and a wrong one is not, yet both end as none here; costBlank tells
    // them apart in the test below.
    const std::optional<Money> costValue = costBlank ? std::nullopt : Money::tryParse(f.cost->text());
    const std::optional<qint64> qtyValue = parseWholeNumber(f.qty->text());
    const std::optional<qint64> thresholdValue = parseWholeNumber(f.threshold->text());
    const bool counted = f.track->isChecked();
    // Gives the message for a broken rule and none for a kept one. The five fields are set before
    // the first return, so the person sees the faults together and a corrected field loses its old
    // message.
    auto rule = [](bool broken, const QString& message) { return broken ? std::optional<QString>(message) : std::nullopt; };
    f.name->setError(rule(f.name->text().trimmed().isEmpty(), s.required()));
    f.price->setError(rule(!priceValue, s.typeAPrice()));
    f.cost->setError(rule(!costBlank && !costValue, s.typeAnAmountShort()));
    // The stock fields are hidden while stock is not counted, so bad text left in them must not
    // stop the save with a fault nobody can see.
    f.qty->setError(rule(counted && !qtyValue, s.typeAWholeNumber()));
    f.threshold->setError(rule(counted && !thresholdValue, s.typeAWholeNumber()));
    for (FormField* field : {f.name, f.price, f.cost, f.qty, f.threshold})
        if (!field->error().isEmpty()) return std::nullopt;

    ProductsCompanion c = ProductsCompanion::insert(f.name->text().trimmed());
    // The price has a value by now, since a missing one has set an error and returned above.
    c.priceCents = priceValue->cents();
    c.costPriceCents = costValue ? std::optional<qint64>(costValue->cents()) : std::nullopt;
    c.sku = blankAsNone(f.sku->text());
    c.barcode = blankAsNone(f.barcode->text());
    c.trackStock = counted;
    // When counted, both numbers have passed the tests above and can be read. Otherwise the stored
    // figures are written back, so unticking the box and saving does not take over edits made in
    // the hidden fields.
    c.stockQty = counted ? *qtyValue : f.storedQty;
    c.lowStockThreshold = counted ? *thresholdValue : f.storedThreshold;
    return c;
}

// While a save is under way it cannot be walked away from: the outcome must be seen.
void setSaving(const ProductForm& f, bool on) {
    f.save->setBusy(on);
    f.cancel->setEnabled(!on);
    f.dialog->setDismissible(!on);
    setHoldsAutoLock(f.dialog, on);
}

void showFailure(const ProductForm& f, std::exception_ptr e) {
    try {
        // Rethrowing is how the type held in the exception pointer is found: a duplicate barcode
        // is named in its own message, and other errors get the general could-not-save text.
        std::rethrow_exception(e);
    } catch (const DuplicateBarcodeException& dup) {
        showErrorLine(f.failure, fillText(S::of(f.dialog).barcodeTakenTemplate(), "barcode", dup.barcode()));
    } catch (...) {
        showErrorLine(f.failure, couldNotSaveText(f.dialog, e));
    }
}

// Checks the fields, then adds or changes the product; the form closes once it is saved.
void trySave(const FormPtr& f) {
    // A press is ignored while a save is running or once the dialog has finished, which keeps a
    // double click from creating the product twice.
    if (f->save->busy() || f->dialog->isFinished() || !f->scope) return;
    const std::optional<ProductsCompanion> c = readFields(*f);
    if (!c) return;
    f->failure->hide();
    setSaving(*f, true);
    auto repo = f->scope->read(productRepoProvider);
    // Captures the shared form, so the controls' record lasts until the save has answered.
    auto onSaved = [f] {
        setSaving(*f, false);
        f->dialog->accept();
    };
    // The form stays open with the typed texts untouched, ready for another try.
    auto onFailed = [f](std::exception_ptr e) {
        setSaving(*f, false);
        showFailure(*f, e);
    };
    // create answers with a number that the form does not need; the small wrapper drops it so that
    // both paths end in the same onSaved.
    if (f->existing) whenDone(repo->update(f->existing->id, *c), f->dialog, onSaved, onFailed);
    else whenDone(repo->create(*c), f->dialog, [onSaved](qint64) { onSaved(); }, onFailed);
}

} // namespace

KolvDialog* showProductForm(QWidget* context, std::optional<Product> existing) {
    const S& s = S::of(context);
    auto f = std::make_shared<ProductForm>();
    f->scope = ProviderScope::of(context);
    // The parameter is moved from here, so the lines below read f->existing instead.
    f->existing = std::move(existing);
    f->dialog = new KolvDialog(context);
    f->dialog->setObjectName(QStringLiteral("productForm"));
    f->dialog->setTitle(f->existing ? s.editProduct() : s.addProduct());
    buildFields(*f, context, s);
    buildActions(*f, s);
    // The handler's copy of the pointer keeps the ProductForm alive after this function returns,
    // for as long as the connection exists.
    QObject::connect(f->save, &QPushButton::clicked, f->dialog, [f] { trySave(f); });
    f->dialog->open();
    f->name->setFocus();
    return f->dialog;
}

} // namespace varnoke
