/*
 * Takes a phone number for a chosen country and offers a searchable dialog for changing that
 * country. Text passes through the textChanged handler, which strips foreign characters and then
 * checks the number once the user has edited it. The country code, label and language feed retext,
 * which redraws the button and placeholder and renews a message already showing. A pick in the
 * dialog comes back through a future to pick, which updates the field before telling the owner.
 * The error label's hidden flag is the record of whether an error stands.
 */
#include "widgets/phone_field.h"

#include "data/db/database.h"
#include "domain/phone.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_keys.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "widgets/busy_button.h"
#include "widgets/form_field.h"
#include "widgets/shared_controls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

namespace varnoke {

namespace {
constexpr int kMaxPhoneLength = 24;
}

// Each character is tested alone, so a mixed paste keeps its good parts in order: "07a1-2" becomes
// "071-2".
QString PhoneField::phoneCharacters(const QString& text) {
    static const QRegularExpression allowed(QStringLiteral("[\\d+\\-\\s().]"));
    QString kept;
    for (QChar c : text)
        if (allowed.match(QString(c)).hasMatch()) kept.append(c);
    return kept;
}

std::optional<QString> PhoneField::check(const S& s, const QString& text, const QString& isoCode, bool required) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return required ? std::optional<QString>(s.required()) : std::nullopt;
    const Country& country = countryByIso(isoCode);
    // The code comes from the country found, not from isoCode, so the check and the name in the
    // message agree even when the lookup fell back to another country.
    if (!Phones::isValid(trimmed, country.code)) return s.invalidPhone(country.name);
    return std::nullopt;
}

PhoneField::PhoneField(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    layOutField(this, label_, edit_, error_);
    edit_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    edit_->setMaxLength(kMaxPhoneLength);
    // The country sits inside the field, in front of the text.
    countryButton_ = new QToolButton(edit_);
    countryButton_->setObjectName(objectName + QStringLiteral("Country"));
    countryButton_->setCursor(Qt::PointingHandCursor);
    // Tab from the number goes on to the next field; a click still opens the list.
    countryButton_->setFocusPolicy(Qt::NoFocus);
    countryButton_->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-right: 1px solid %1;"
                                                 " color: %2; padding: 0 8px; font-size: 15px; font-weight: 600; }"
                                                 " QToolButton:hover { background: %3; }")
                                      .arg(kolv::rule.name(), kolv::gold.name(), kolv::panelHover.name()));
    connect(countryButton_, &QToolButton::clicked, this, [this] { pick(); });
    edit_->installEventFilter(this);

    // This also runs for text set by code. Setting the stripped text fires the signal again, and
    // that inner call does the check, hence the return. The cursor is read before setText moves it
    // to the end: with "07a1" and the cursor at 4, one character goes and it lands at 3. The count
    // includes characters dropped after the cursor, so the result is held at 0 or above.
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& t) {
        const QString kept = phoneCharacters(t);
        if (kept != t) {
            const int cursor = edit_->cursorPosition() - int(t.size() - kept.size());
            edit_->setText(kept);
            edit_->setCursorPosition(std::max(0, cursor));
            return;
        }
        if (interacted_) validate();
    });
    // Unlike textChanged, textEdited is not sent for setText, so a form filled by code shows no
    // error until the user edits it or validate is called.
    connect(edit_, &QLineEdit::textEdited, this, [this] {
        if (interacted_) return;
        interacted_ = true;
        validate();
    });
    retext();
}

void PhoneField::setLabel(const QString& label, bool required) {
    labelText_ = label;
    required_ = required;
    retext();
}

// Does not call onCountryChanged_, so an owner may set the country without hearing its own change
// back. A number that passed for the old country may fail for the new one, so it is checked again.
void PhoneField::setCountry(const QString& isoCode) {
    country_ = isoCode;
    retext();
    if (interacted_) validate();
}

QString PhoneField::text() const { return edit_->text(); }
void PhoneField::setText(const QString& text) { edit_->setText(text); }

std::optional<QString> PhoneField::validate() {
    const auto message = check(S::of(this), edit_->text(), country_, required_);
    error_->setText(message.value_or(QString()));
    error_->setVisible(message.has_value());
    return message;
}

// isHidden tells whether the label itself was hidden, not whether it is on screen, so a message
// still counts while the form around it is out of sight.
QString PhoneField::error() const { return error_->isHidden() ? QString() : error_->text(); }

// Safe to repeat, since it rebuilds the texts from labelText_, required_ and country_. The
// button's width changes with the dial code, so it must be placed again after its text is set.
void PhoneField::retext() {
    label_->setText(required_ ? labelText_ + QStringLiteral(" *") : labelText_);
    label_->setVisible(!labelText_.isEmpty());
    const Country& c = countryByIso(country_);
    countryButton_->setText(c.flag() + QStringLiteral(" +") + c.dialCode() + QStringLiteral(" \u25BE"));
    countryButton_->setToolTip(c.name);
    placeCountry();
    // A sample local mobile number for Sri Lanka only.
    edit_->setPlaceholderText(c.code == QLatin1String("LK") ? QStringLiteral("071 234 5678") : QString());
    if (!error_->isHidden()) validate();
}

// The button is not in a layout, so its place and the room for it are set by hand. At a width of
// 80 it covers 2 to 82, and the text margin becomes 82, so the number starts just past it. A
// change of the field's height needs this again, which eventFilter sees to.
void PhoneField::placeCountry() {
    countryButton_->adjustSize();
    const int inset = 2;
    countryButton_->setGeometry(inset, inset, countryButton_->sizeHint().width(), edit_->height() - 2 * inset);
    edit_->setTextMargins(countryButton_->width() + 2, 0, 0, 0);
}

bool PhoneField::eventFilter(QObject* watched, QEvent* e) {
    if (watched == edit_ && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) placeCountry();
    if (watched == edit_ && e->type() == QEvent::KeyPress) {
        // The country button takes no Tab: from the number, Alt+Down or F4 opens the list, as a
        // drop-down list does.
        const auto* key = static_cast<QKeyEvent*>(e);
        // Arrow keys can carry the keypad flag, which would make the exact comparisons with
        // AltModifier and NoModifier fail.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Down && mods == Qt::AltModifier) || (key->key() == Qt::Key_F4 && mods == Qt::NoModifier)) {
            pick();
            // Eats the key, so the line edit does not act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void PhoneField::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) retext();
    QWidget::changeEvent(e);
}

// The dialog answers later, when the field may be gone, hence the QPointer. Cancel gives no code
// and a failed future is ignored; both leave the country as it was.
void PhoneField::pick() {
    QPointer<PhoneField> self = this;
    whenDone(
        pickCountry(this, countryByIso(country_).code), this,
        [self](const std::optional<QString>& iso) {
            if (!self || !iso) return;
            // The field keeps what was picked in it; the owner hears of it after.
            self->setCountry(*iso);
            if (self->onCountryChanged_) self->onCountryChanged_(*iso);
        },
        [](std::exception_ptr) {});
}

// Keeps the order of countries(). "+94" is searched as "94" and finds dial codes beginning so,
// "lk" finds a code by exact match, and a lone "+" counts as an empty search.
std::vector<Country> filterCountries(const QString& search) {
    QString query = search.trimmed().toLower();
    query.remove(QLatin1Char('+'));
    std::vector<Country> kept;
    for (const Country& c : countries()) {
        if (query.isEmpty() || c.name.toLower().contains(query) || c.code.toLower() == query ||
            c.dialCode().startsWith(query))
            kept.push_back(c);
    }
    return kept;
}

QFuture<std::optional<QString>> pickCountry(QWidget* context, const QString& currentIso) {
    const S& s = S::of(context);
    // Shared by the choose and answer callbacks, which run after this function has returned. It
    // stays empty until a country is chosen.
    auto chosen = std::make_shared<std::optional<QString>>();

    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("countryPicker"));
    dialog->setTitle(s.chooseACountry());
    auto* area = new QWidget;
    // A fixed size keeps the dialog from jumping as the search shortens the list or swaps it for
    // the message.
    area->setFixedSize(380, 420);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    auto* search = new QLineEdit(area);
    search->setObjectName(QStringLiteral("countrySearch"));
    search->setPlaceholderText(s.searchCountryHint());
    search->addAction(kolvIcon(KolvIcon::search, kolv::quiet, 18), QLineEdit::LeadingPosition);
    column->addWidget(search);
    auto* list = new QListWidget(area);
    list->setObjectName(QStringLiteral("countryList"));
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; font-size: 15px; }"
                                       " QListWidget::item { padding: 6px; }") +
                        kolvListHighlight());
    list->setTextElideMode(Qt::ElideRight);
    column->addWidget(list, 1);
    auto* none = new QLabel(s.noCountryFound(), area);
    none->setObjectName(QStringLiteral("noCountryFound"));
    none->setAlignment(Qt::AlignCenter);
    none->hide();
    column->addWidget(none, 1);
    dialog->body()->addWidget(area);
    auto* cancel = dialogButton(QStringLiteral("countryCancel"), s.cancel(), kolv::ButtonKind::text);
    dialog->actions()->addWidget(cancel);

    // Runs once for the full list and then on each change of the search. The list and the "none
    // found" label share the same room, so exactly one of them is shown.
    auto fill = [list, none, currentIso](const QString& text) {
        list->clear();
        const auto kept = filterCountries(text);
        for (const Country& c : kept) {
            auto* item = new QListWidgetItem(c.flag() + QStringLiteral("  ") + c.name + QStringLiteral("    +") + c.dialCode());
            item->setData(Qt::UserRole, c.code);
            list->addItem(item);
            // The item must already be in the list, as selecting one without a view has no effect.
            if (c.code == currentIso) item->setSelected(true);
        }
        list->setVisible(!kept.empty());
        none->setVisible(kept.empty());
    };
    fill(QString());
    QObject::connect(search, &QLineEdit::textChanged, list, fill);
    // The code is stored before accept, because the answer reads it once the dialog is done.
    auto choose = [dialog, chosen](QListWidgetItem* item) {
        *chosen = item->data(Qt::UserRole).toString();
        dialog->accept();
    };
    QObject::connect(list, &QListWidget::itemClicked, dialog, choose);
    QObject::connect(list, &QListWidget::itemActivated, dialog, choose);
    kolvSearchList(search, list);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &KolvDialog::reject);
    // The accepted flag is not needed: Cancel leaves chosen empty, which is already the answer for
    // no pick.
    auto future = dialogAnswer(dialog, [chosen](bool) -> std::optional<QString> {
        return *chosen;
    });
    dialog->open();
    search->setFocus();
    return future;
}

} // namespace varnoke
