/*
 * Runs the first-start screen: two stacked pages, one for the language and one for the shop and
 * owner details, followed by a chain of writes. Stored settings come in through onSettings(),
 * which takes the language each time but fills the form only once. A language choice goes the
 * other way, into the repository, and reaches the screen again through that same stream. start()
 * validates, marks the screen busy, sets up the owner, logs them in and then completes the setup;
 * a failure ends in fail(), which makes the form usable again. All visible texts are set in
 * retext(), so it must run after any change to the language or the busy state.
 */
#include "features/setup/setup_screen.h"

#include "data/data_folder.h"
#include "data/db_errors.h"
#include "domain/phone.h"
#include "domain/rule_error.h"
#include "features/bring_your_data.h"
#include "kolv_ui/kolv_theme.h"
#include "kolv_ui/kolv_widgets.h"
#include "l10n/strings.h"
#include "theme/varnoke_theme.h"
#include "widgets/error_line.h"
#include "widgets/form_field.h"
#include "widgets/phone_field.h"
#include "widgets/shared_controls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace varnoke {

namespace {

constexpr int kColumnWidth = 412;

// Holds the replacement check, shared by all instances of the screen. It is empty until
// setPortableCheck() stores one, and isPortable() then asks the real data folder.
std::function<bool()>& portableCheck() {
    static std::function<bool()> check;
    return check;
}

// The answer only decides whether a hint is shown, so an error while looking for the folder counts
// as "not portable" instead of stopping the setup.
bool isPortable() {
    try {
        if (portableCheck()) return portableCheck()();
        return portableDataFolder(runningProgramPath()).has_value();
    } catch (...) {
        return false;
    }
}

// Any code other than "si" is named English, the same fallback retext() uses when it picks the
// highlighted tile.
QString languageName(const QString& code) {
    return code == QLatin1String("si") ? QStringLiteral("සිංහල") : QStringLiteral("English");
}

void styleTile(QPushButton* tile, bool chosen) {
    // HexArgb keeps the alpha of the tinted gold in the colour's name; plain name() writes only
    // red, green and blue, and the tile would be filled solid.
    tile->setStyleSheet(chosen ? QStringLiteral("QPushButton { background: %1; border: 3px solid %2; color: %3;"
                                                " font-size: 20px; font-weight: 700; min-height: 64px; }")
                                     .arg(kolv::goldAt(0.15).name(QColor::HexArgb), kolv::gold.name(), kolv::text.name())
                               : QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; color: %2;"
                                                " font-size: 20px; font-weight: 600; min-height: 64px; }"
                                                " QPushButton:hover { background: rgba(255,255,255,0.05); }")
                                     .arg(kolv::rule.name(), kolv::text.name()));
    tile->setIcon(chosen ? kolvIcon(KolvIcon::checkCircle, kolv::gold, 24) : QIcon());
    tile->setIconSize(QSize(24, 24));
}

// A text button as wide as the column whose text wraps onto a second line instead of being cut.
using WrappingTextButton = KolvWrappingButton;

// The fields are declared as plain QPushButton pointers, so the cast finds out whether the button
// wraps. Calling setText() on a wrapping one would go round its own setter.
void setWrappedText(QPushButton* button, const QString& text) {
    if (auto* w = dynamic_cast<WrappingTextButton*>(button)) w->setWrappedText(text);
    else button->setText(text);
}

QLabel* smallPrint(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    setTextStyle(l, kolv::TextStyle::bodySmall);
    return l;
}

// A scrolling, centred column at most kColumnWidth wide with 24 of space at the sides and top.
QWidget* centredColumn(QWidget* parent, QVBoxLayout*& column) {
    // Returns the scroll area to put on the screen and hands back the layout to fill through
    // column. The callers get the parent for their widgets from column->parentWidget().
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(24, 24, 24, 24);
    auto* inner = new QWidget(content);
    inner->setMaximumWidth(kColumnWidth);
    column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // The inner widget has nearly all the stretch, so it grows first and the spacers share what
    // its maximum width leaves. In a content 1000 wide, 952 remain inside the margins: 412 go to
    // the column and about 270 to each side. At 300 wide the column simply takes the remaining
    // 252.
    row->addStretch();
    row->addWidget(inner, 100);
    row->addStretch();
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// Has to be called before the screen is constructed, as the check runs once while the language
// page is built. Passing an empty function brings back the real check.
void SetupScreen::setPortableCheck(std::function<bool()> check) { portableCheck() = std::move(check); }

SetupScreen::SetupScreen(qint64 ownerId, QWidget* parent) : QWidget(parent), ownerId_(ownerId) {
    setObjectName(QStringLiteral("setupScreen"));
    scope_ = ProviderScope::of(parent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    // The order of these two calls fixes the page indexes that showPage() uses: 0 for the
    // language, 1 for the form.
    pages_->addWidget(buildLanguagePage());
    pages_->addWidget(buildFormPage());
    layout->addWidget(pages_);
    continue_->setFocus();
    // Needs both pages to exist, since it writes to widgets of each.
    retext();
    // Subscribed last, because a settings row fills form fields and sets texts. Without a scope
    // the screen still shows, with its default language and country, but choosing a language,
    // starting and bringing data do nothing.
    if (scope_)
        settingsSub_ = scope_->listenNow(settingsStreamProvider, [this](const AsyncValue<Setting>& row) { onSettings(row); });
}

QWidget* SetupScreen::buildLanguagePage() {
    QVBoxLayout* column = nullptr;
    QWidget* page = centredColumn(this, column);
    page->setObjectName(QStringLiteral("setupLanguagePage"));
    QWidget* inner = column->parentWidget();
    column->addWidget(new VarnokeWordmark(32, inner), 0, Qt::AlignHCenter);
    heading_ = new QLabel(inner);
    heading_->setObjectName(QStringLiteral("setupLanguageHeading"));
    heading_->setAlignment(Qt::AlignCenter);
    heading_->setWordWrap(true);
    setTextStyle(heading_, kolv::TextStyle::titleLarge);
    column->addWidget(heading_);
    auto makeTile = [&](const QString& code) {
        auto* tile = new QPushButton(languageName(code), inner);
        tile->setObjectName(QStringLiteral("setupLanguage_") + code);
        tile->setCursor(Qt::PointingHandCursor);
        // The check icon stands after the name.
        tile->setLayoutDirection(Qt::RightToLeft);
        // The click does not restyle the tiles; they change once the stored setting comes back
        // through onSettings().
        connect(tile, &QPushButton::clicked, this, [this, code] { chooseLanguage(code); });
        column->addWidget(tile);
        return tile;
    };
    tileEn_ = makeTile(QStringLiteral("en"));
    tileSi_ = makeTile(QStringLiteral("si"));
    continue_ = new QPushButton(inner);
    continue_->setObjectName(QStringLiteral("setupLanguageNext"));
    continue_->setMinimumHeight(52);
    setButtonKind(continue_, kolv::ButtonKind::filled);
    connect(continue_, &QPushButton::clicked, this, [this] { showPage(true); });
    column->addWidget(continue_);
    bringLanguage_ = new WrappingTextButton(inner);
    bringLanguage_->setObjectName(QStringLiteral("setupBringData"));
    connect(bringLanguage_, &QPushButton::clicked, this, [this] { bringData(); });
    column->addWidget(bringLanguage_);
    portableHint_ = new QLabel(inner);
    portableHint_->setObjectName(QStringLiteral("portableUpdateHint"));
    portableHint_->setWordWrap(true);
    portableHint_->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; color: %3; padding: 12px;")
                                     .arg(kolv::goldAt(0.12).name(QColor::HexArgb), kolv::gold.name(), kolv::text.name()));
    // Decided once, here. Later calls of retext() change the hint's words but not whether it is
    // visible.
    portableHint_->setVisible(isPortable());
    column->addWidget(portableHint_);
    column->addStretch();
    return page;
}

QWidget* SetupScreen::buildFormPage() {
    QVBoxLayout* column = nullptr;
    QWidget* page = centredColumn(this, column);
    page->setObjectName(QStringLiteral("setupFormPage"));
    QWidget* inner = column->parentWidget();
    column->addWidget(new VarnokeWordmark(32, inner), 0, Qt::AlignHCenter);
    changeLanguage_ = new QPushButton(inner);
    changeLanguage_->setObjectName(QStringLiteral("setupChangeLanguage"));
    changeLanguage_->setIcon(kolvIcon(KolvIcon::arrowBack, kolv::gold, 18));
    setButtonKind(changeLanguage_, kolv::ButtonKind::text);
    connect(changeLanguage_, &QPushButton::clicked, this, [this] { showPage(false); });
    column->addWidget(changeLanguage_, 0, Qt::AlignLeft);
    welcome_ = new QLabel(inner);
    welcome_->setObjectName(QStringLiteral("setupWelcome"));
    welcome_->setWordWrap(true);
    setTextStyle(welcome_, kolv::TextStyle::titleLarge);
    column->addWidget(welcome_);
    subtitle_ = new QLabel(inner);
    subtitle_->setObjectName(QStringLiteral("setupSubtitle"));
    subtitle_->setWordWrap(true);
    setTextStyle(subtitle_, kolv::TextStyle::bodyMedium);
    column->addWidget(subtitle_);

    shopName_ = new FormField(QStringLiteral("setupShopName"), inner);
    column->addWidget(shopName_);
    phone_ = new PhoneField(QStringLiteral("setupShopPhone"), inner);
    // Keeps country_ in step with the choice made in the phone field; start() uses it both to
    // normalize the number and as the shop's stored country.
    phone_->setOnCountryChanged([this](const QString& iso) {
        country_ = iso;
    });
    column->addWidget(phone_);
    address_ = new FormField(QStringLiteral("setupShopAddress"), inner);
    column->addWidget(address_);
    ownerHeading_ = new QLabel(inner);
    ownerHeading_->setObjectName(QStringLiteral("setupOwnerHeading"));
    setTextStyle(ownerHeading_, kolv::TextStyle::titleMedium);
    column->addWidget(ownerHeading_);
    ownerName_ = new FormField(QStringLiteral("setupOwnerName"), inner);
    column->addWidget(ownerName_);
    pin_ = new FormField(QStringLiteral("setupPin"), inner);
    pin_->makePinField();
    column->addWidget(pin_);
    pinAgain_ = new FormField(QStringLiteral("setupPinAgain"), inner);
    pinAgain_->makePinField();
    column->addWidget(pinAgain_);
    pinNote_ = smallPrint(inner, QStringLiteral("setupPinNote"));
    column->addWidget(pinNote_);
    failure_ = errorLine(QStringLiteral("setupFailure"), 0, inner);
    column->addWidget(failure_);

    start_ = new QPushButton(inner);
    start_->setObjectName(QStringLiteral("setupStart"));
    start_->setMinimumHeight(52);
    setButtonKind(start_, kolv::ButtonKind::filled);
    // The spinner lies in a layout inside the button, over the place of the label. retext()
    // empties the label while busy so that the two do not overlap.
    auto* startRow = new QHBoxLayout(start_);
    startRow->setContentsMargins(0, 0, 0, 0);
    spinner_ = new Spinner(20, start_);
    spinner_->hide();
    startRow->addWidget(spinner_, 0, Qt::AlignCenter);
    connect(start_, &QPushButton::clicked, this, [this] { start(); });
    column->addWidget(start_);
    bringForm_ = new WrappingTextButton(inner);
    bringForm_->setObjectName(QStringLiteral("setupBringDataForm"));
    connect(bringForm_, &QPushButton::clicked, this, [this] { bringData(); });
    column->addWidget(bringForm_);
    column->addStretch();

    // Enter moves on to the next field; in the last one it starts.
    const QList<QLineEdit*> order = {shopName_->edit(), phone_->edit(), address_->edit(), ownerName_->edit(), pin_->edit()};
    // Paired by index with the list above, so both must keep the same length and order. Enter in
    // the address, index 2, goes to the owner's name.
    const QList<QLineEdit*> next = {phone_->edit(), address_->edit(), ownerName_->edit(), pin_->edit(), pinAgain_->edit()};
    for (int i = 0; i < order.size(); ++i)
        connect(order[i], &QLineEdit::returnPressed, this, [target = next[i]] { target->setFocus(); });
    connect(pinAgain_->edit(), &QLineEdit::returnPressed, this, [this] { start(); });
    return page;
}

void SetupScreen::onSettings(const AsyncValue<Setting>& row) {
    // Loading and error states are ignored, which leaves the current texts and input as they are.
    if (!row.hasValue()) return;
    language_ = row.value().appLanguage;
    // Only the first row fills the form. Later ones, such as the row that follows a language
    // choice, must not overwrite what has been typed.
    if (!filled_) prefill(row.value());
    retext();
}

void SetupScreen::prefill(const Setting& row) {
    // "My Shop" is treated as a placeholder and shown as an empty field, so validate() makes the
    // owner type a real name.
    shopName_->edit()->setText(row.shopName == QLatin1String("My Shop") ? QString() : row.shopName);
    // The country found in a stored phone number wins over the stored country; the latter counts
    // only when there is no number or no country can be told from it.
    std::optional<QString> fromPhone = row.phone ? Phones::countryOf(*row.phone) : std::nullopt;
    country_ = fromPhone ? *fromPhone : row.country;
    phone_->setCountry(country_);
    phone_->setText(Phones::editableText(row.phone));
    address_->edit()->setText(row.address.value_or(QString()));
    filled_ = true;
}

// Can be called at any time once both pages are built: it reads only language_, busy_ and the
// current strings and leaves the text typed into the fields alone.
void SetupScreen::retext() {
    const S& s = S::of(this);
    heading_->setText(s.chooseLanguageHeading());
    styleTile(tileEn_, language_ != QLatin1String("si"));
    styleTile(tileSi_, language_ == QLatin1String("si"));
    continue_->setText(s.continueButton());
    setWrappedText(bringLanguage_, s.bringYourData());
    portableHint_->setText(s.portableUpdateHint());
    changeLanguage_->setText(s.languageLabel(languageName(language_)));
    welcome_->setText(s.setupWelcome());
    subtitle_->setText(s.setupSubtitle());
    shopName_->setLabel(s.shopNameRequired());
    phone_->setLabel(s.shopPhone(), false);
    address_->setLabel(s.shopAddress());
    ownerHeading_->setText(s.youAreTheOwner());
    ownerName_->setLabel(s.yourName());
    pin_->setLabel(s.choosePin());
    pinAgain_->setLabel(s.pinAgain());
    pinNote_->setText(s.setupPinNote());
    start_->setText(busy_ ? QString() : s.startButton());
    setWrappedText(bringForm_, s.bringYourData());
}

void SetupScreen::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) retext();
    QWidget::changeEvent(e);
}

// Also records which page is up, which is what onFormPage() reports. The typed details survive
// going back and forth, because the pages are switched and not rebuilt.
void SetupScreen::showPage(bool form) {
    languageChosen_ = form;
    pages_->setCurrentIndex(form ? 1 : 0);
    // The language page's Enter is Continue; Tab still reaches the two languages.
    if (form) shopName_->setFocus();
    else continue_->setFocus();
}

// Leaves language_ untouched; that changes only when the settings stream delivers a row, so the
// highlighted tile reflects the stored value.
void SetupScreen::chooseLanguage(const QString& code) {
    if (!scope_) return;
    scope_->read(settingsRepoProvider)->setBothLanguages(code);
}

// Runs all checks before returning, so every faulty field is marked at once, and clears the marks
// of fields that are now right. The phone field is the exception in that its error is only read
// here, not set.
bool SetupScreen::validate() {
    auto need = [](bool ok, TextId message) { return ok ? std::nullopt : std::optional<TextId>(message); };
    const auto shopError = need(!shopName_->text().trimmed().isEmpty(), TextId::typeYourShopName);
    const auto phoneError = phone_->validate();
    const auto nameError = need(!ownerName_->text().trimmed().isEmpty(), TextId::typeYourName);
    const auto pinError = need(isFourDigitPin(pin_->text()), TextId::type4Numbers);
    std::optional<TextId> againError = need(isFourDigitPin(pinAgain_->text()), TextId::type4Numbers);
    // The comparison waits until the second PIN is itself well formed. With 1234 above, 12 asks
    // for four numbers, while 1235 says that the PINs do not match.
    if (!againError && pinAgain_->text() != pin_->text()) againError = TextId::pinsDoNotMatch;
    shopName_->setErrorId(shopError);
    ownerName_->setErrorId(nameError);
    pin_->setErrorId(pinError);
    pinAgain_->setErrorId(againError);
    return !shopError && !phoneError && !nameError && !pinError && !againError;
}

// The form's own ways out are closed while the writes run, so the language page cannot be reached
// either. The flag is set first because retext() reads it for the label of the start button.
void SetupScreen::setBusy(bool on) {
    busy_ = on;
    start_->setEnabled(!on);
    spinner_->setVisible(on);
    changeLanguage_->setEnabled(!on);
    bringForm_->setEnabled(!on);
    retext();
}

void SetupScreen::fail(const QString& message) {
    setBusy(false);
    showErrorLine(failure_, message);
}

// Stays busy after success: the handler of the last write is empty and only fail() switches the
// flag off, so Start cannot be pressed again while the start gate takes over.
void SetupScreen::start() {
    if (busy_ || !scope_) return;
    failure_->hide();
    if (!validate()) return;
    setBusy(true);
    // All values are read now and passed along as copies. The later steps then write what was
    // validated, and need no access to the fields.
    const QString name = ownerName_->text();
    const QString pin = pin_->text();
    const QString shop = shopName_->text().trimmed();
    const QString address = address_->text().trimmed();
    const QString country = country_;
    const std::optional<QString> phone = Phones::normalize(phone_->text(), country);
    const qint64 owner = ownerId_;
    QPointer<SetupScreen> self = this;
    QPointer<ProviderScope> scope = scope_;
    auto onError = [self](std::exception_ptr e) {
        if (!self) return;
        self->fail(failureText(self, e));
    };
    // Three writes, each awaited before the next; the owner is logged in before the last, so the
    // start gate goes straight to the shell once setup is marked done.
    const std::shared_ptr<UserRepo> users = scope_->read(userRepoProvider);
    // Both branches end in one future, so the steps after it are the same for a first try and for
    // a retry.
    QFuture<void> ownerStep;
    if (ownerSetUp_) {
        // Rename, then the PIN; each step is dropped with the screen.
        auto step = std::make_shared<QPromise<void>>();
        step->start();
        ownerStep = step->future();
        // Used for a failed rename and for a failed PIN change alike. The exception is stored
        // before finish(), which is what completes the future and sends the error on to onError.
        const auto stepFailed = [step](std::exception_ptr e) {
            step->setException(e);
            step->finish();
        };
        whenDone(
            users->rename(owner, name), this,
            [self, users, owner, pin, step, stepFailed] {
                whenDone(users->changePin(owner, pin), self.data(), [step] { step->finish(); }, stepFailed);
            },
            stepFailed);
    } else {
        ownerStep = users->setUpOwner(owner, name, pin);
    }
    whenDone(
        ownerStep, this,
        [self, scope, owner, shop, address, phone, country, onError] {
            // The screen or the scope may have gone during the owner step; the login and the last
            // write are then both left out.
            if (!self || !scope || scope->disposed()) return;
            // Set before the last write is tried. If completeSetup() fails, the next press of
            // Start finds it true and takes the rename and PIN branch, so a name corrected in
            // between is still stored.
            self->ownerSetUp_ = true;
            // Not undone when the write below fails: the owner then stays logged in while the form
            // shows the error.
            scope->set(currentUserIdProvider, std::optional<qint64>(owner));
            whenDone(
                scope->read(settingsRepoProvider)
                    ->completeSetup(shop, address.isEmpty() ? std::nullopt : std::optional<QString>(address), phone, country),
                self.data(), [] {}, onError);
        },
        onError);
}

void SetupScreen::bringData() {
    // The busy test keeps an import from starting in the middle of the setup writes, whichever of
    // the two buttons was used.
    if (!scope_ || busy_) return;
    bringYourData(this, *scope_, false);
}

} // namespace varnoke
