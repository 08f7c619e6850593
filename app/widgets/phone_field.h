#pragma once

#include "domain/countries.h"

#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;

namespace varnoke {

class S;

// The one input for phone numbers: the chosen country's flag and dial code in front (a press
// opens the country list), only phone characters let in (at most 24), and a check against the
// country once the user has typed or the form is checked. A country picked in the list is kept
// by the field and then reported; the caller turns the text into the stored form itself.
class PhoneField : public QWidget {
    Q_OBJECT
public:
    explicit PhoneField(const QString& objectName = QStringLiteral("phoneField"), QWidget* parent = nullptr);

    void setLabel(const QString& label, bool required);
    // An ISO code; one not in the list shows and checks as Sri Lanka.
    void setCountry(const QString& isoCode);
    QString country() const { return country_; }
    // Called with the ISO code of a country picked in the list, once the field shows it.
    void setOnCountryChanged(std::function<void(const QString&)> f) { onCountryChanged_ = std::move(f); }

    QLineEdit* edit() const { return edit_; }
    QToolButton* countryButton() const { return countryButton_; }
    QString text() const;
    void setText(const QString& text);
    // Checks and shows the message under the field; none when the field passes.
    std::optional<QString> validate();
    QString error() const;

    // The check itself: blank (after trimming) gives "Required" when required, else nothing; a
    // number not valid for the country names that country.
    static std::optional<QString> check(const S& s, const QString& text, const QString& isoCode, bool required);
    // The typed text with everything but digits, plus, hyphen, blanks, brackets and dots dropped.
    static QString phoneCharacters(const QString& text);

protected:
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void placeCountry();
    void retext();
    void pick();

    QLabel* label_;
    QToolButton* countryButton_;
    QLineEdit* edit_;
    QLabel* error_;
    QString labelText_;
    bool required_ = false;
    bool interacted_ = false;
    QString country_ = QStringLiteral("LK");
    std::function<void(const QString&)> onCountryChanged_;
};

// The countries the picker keeps for a search: all for an empty one, else those whose name
// holds it, whose ISO code equals it or whose dial code starts with it (case and "+" ignored).
std::vector<Country> filterCountries(const QString& search);

// The searchable country list as a kit dialog: the picked ISO code, or none on Cancel.
QFuture<std::optional<QString>> pickCountry(QWidget* context, const QString& currentIso);

} // namespace varnoke
