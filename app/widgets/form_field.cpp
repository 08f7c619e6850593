/*
 * Builds a form field from a label, a line edit and a message line; layOutField does this for any
 * widget, not just FormField. A message is set as plain text or as a table id, and the id is kept
 * in errorId_ so that the text can be looked up again when the language changes.
 */
#include "widgets/form_field.h"

#include "kolv_ui/kolv_theme.h"
#include "widgets/error_line.h"
#include "widgets/shared_controls.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace varnoke {

bool isFourDigitPin(const QString& pin) {
    static const QRegularExpression rule(QStringLiteral("^\\d{4}$"));
    return rule.match(pin).hasMatch();
}

void layOutField(QWidget* field, QLabel*& label, QLineEdit*& edit, QLabel*& error) {
    // The object name must be set before this runs, since the parts are named from it: "pin" gives
    // "pinEdit" and "pinError".
    const QString name = field->objectName();
    auto* column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    label = fieldLabel(name, field);
    column->addWidget(label);
    edit = new QLineEdit(field);
    edit->setObjectName(name + QStringLiteral("Edit"));
    column->addWidget(edit);
    error = errorLine(name + QStringLiteral("Error"), 12, field);
    column->addWidget(error);
    field->setFocusProxy(edit);
}

FormField::FormField(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    layOutField(this, label_, edit_, error_);
}

void FormField::setLabel(const QString& text) { label_->setText(text); }
void FormField::setHint(const QString& text) { edit_->setPlaceholderText(text); }

void FormField::setError(const std::optional<QString>& message) {
    // Drops an earlier id, or the next change of language would write its text over this message.
    errorId_.reset();
    error_->setText(message.value_or(QString()));
    error_->setVisible(message.has_value());
}

void FormField::setErrorId(std::optional<TextId> id) {
    setError(id ? std::optional<QString>(S::of(this).text(*id)) : std::nullopt);
    // Stored last, because setError clears it.
    errorId_ = id;
}

void FormField::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange && errorId_) error_->setText(S::of(this).text(*errorId_));
    QWidget::changeEvent(e);
}

// isHidden looks at the line's own state, so a message set while the whole form is off screen
// still counts.
QString FormField::error() const { return error_->isHidden() ? QString() : error_->text(); }

QString FormField::text() const { return edit_->text(); }

void FormField::makePinField() {
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setInputMethodHints(Qt::ImhDigitsOnly);
    // Fewer than four digits pass here too, so a complete PIN still has to be checked with
    // isFourDigitPin.
    edit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), edit_));
    edit_->setMaxLength(4);
}

} // namespace varnoke
