#pragma once

#include "l10n/strings.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace varnoke {

// Makes a field's parts, one under another: its label, its edit (which takes its focus) and its
// message line, named after the field's object name.
void layOutField(QWidget* field, QLabel*& label, QLineEdit*& edit, QLabel*& error);

// A labelled one-line text field with its message underneath; the message shows only after the
// form's action checked the field.
class FormField : public QWidget {
    Q_OBJECT
public:
    explicit FormField(const QString& objectName, QWidget* parent = nullptr);
    void setLabel(const QString& text);
    void setHint(const QString& text);
    // Shows the message under the field, or hides it.
    void setError(const std::optional<QString>& message);
    // The same with a text of the table, which follows a change of language while it shows.
    void setErrorId(std::optional<TextId> id);
    QString error() const;
    QLineEdit* edit() const { return edit_; }
    QString text() const;
    // Obscured, digits only, at most 4.
    void makePinField();

protected:
    void changeEvent(QEvent* e) override;

private:
    QLabel* label_;
    QLineEdit* edit_;
    QLabel* error_;
    std::optional<TextId> errorId_;
};

// "^\d{4}$".
bool isFourDigitPin(const QString& pin);

} // namespace varnoke
