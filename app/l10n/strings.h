#pragma once

#include "l10n/texts_backup.h"
#include "l10n/texts_frame.h"
#include "l10n/texts_lists.h"
#include "l10n/texts_moving.h"
#include "l10n/texts_printing.h"
#include "l10n/texts_bills.h"
#include "l10n/texts_till.h"
#include "l10n/texts_today.h"
#include "l10n/texts_update.h"

#include <QString>

#include <initializer_list>
#include <utility>

class QObject;

// Every text list of the program; an area adds its list here.
#define VK_ALL_TEXTS(X) VK_TEXTS_FRAME(X) VK_TEXTS_PRINTING(X) VK_TEXTS_BACKUP(X) VK_TEXTS_TILL(X) VK_TEXTS_LISTS(X) VK_TEXTS_MOVING(X) VK_TEXTS_BILLS(X) VK_TEXTS_TODAY(X) VK_TEXTS_UPDATE(X)

namespace varnoke {

enum class TextId {
#define VK_TEXT_ID(id, en, si) id,
    VK_ALL_TEXTS(VK_TEXT_ID)
#undef VK_TEXT_ID
        count_
};
inline constexpr int kTextCount = static_cast<int>(TextId::count_);

// The interface texts of the program in one language. Screens ask S::of(widget) for the table
// in force and read a text per label; a language change sends QEvent::LanguageChange to every
// widget, which then reads its texts again. Exactly one table of each language exists.
class S {
public:
    virtual ~S() = default;
    S(const S&) = delete;
    S& operator=(const S&) = delete;

    // "en" or "si".
    virtual QString languageCode() const = 0;
    virtual QString text(TextId id) const = 0;
    // The text to show for an English message of the data layer (rule errors, database and
    // backup messages): the Sinhala table translates the ones it knows, the rest stay English.
    virtual QString known(const QString& message) const = 0;
    bool isSinhala() const { return languageCode() == QLatin1String("si"); }

#define VK_TEXT_GETTER(id, en, si) \
    QString id() const { return text(TextId::id); }
    VK_ALL_TEXTS(VK_TEXT_GETTER)
#undef VK_TEXT_GETTER

    // Filled texts.
    QString hello(const QString& name) const;
    QString tooManyTries(int seconds) const;
    QString couldNotLoadStaff(const QString& error) const;
    QString languageLabel(const QString& languageName) const;
    QString couldNotLoadSettings(const QString& error) const;
    QString versionText(const QString& versionLabel) const;
    QString nameYou(const QString& name) const;
    QString removeName(const QString& name) const;
    QString newPinFor(const QString& name) const;
    QString pinChanged(const QString& name) const;
    QString invalidPhone(const QString& countryName) const;
    QString minutes(int n) const;
    QString days(int n) const;
    QString stepCounter(int n, int count) const;
    QString replaceDataBody(const QString& shopName) const;

    // The table in force for a widget: the language of the nearest object above it that carries
    // one (the app root), else the program's language (a widget built before it is placed).
    static const S& of(const QObject* context);
    // The program's language, set by the app root with its own; English until then.
    static void setProgramLanguage(const QString& code);
    // "si" gives the Sinhala table, every other code the English one.
    static const S& forLanguage(const QString& code);
    static const S& english();
    static const S& sinhala();
    // Marks `root` (and everything under it) as speaking `code`.
    static void setLanguageOf(QObject* root, const QString& code);
    // The name of a text id, for messages and tests.
    static const char* idName(TextId id);

protected:
    S() = default;
    static QString fill(QString tpl, const char* key, const QString& value);
};

class StringsEn final : public S {
public:
    QString languageCode() const override { return QStringLiteral("en"); }
    QString text(TextId id) const override;
    QString known(const QString& message) const override { return message; }

private:
    friend class S;
    StringsEn() = default;
};

class StringsSi final : public S {
public:
    QString languageCode() const override { return QStringLiteral("si"); }
    QString text(TextId id) const override;
    QString known(const QString& message) const override;

private:
    friend class S;
    StringsSi() = default;
};

// Adds the zero-width joiner after a virama where Sinhala writing joins the letters: before
// ය or ර (yansaya, rakaransaya) and after ර before a consonant (repaya). Idempotent.
QString joinSinhalaConjuncts(const QString& text);

// A text of the tables with its {placeholders} filled in.
QString fillText(QString tpl, std::initializer_list<std::pair<const char*, QString>> values);
inline QString fillText(QString tpl, const char* key, const QString& value) { return fillText(std::move(tpl), {{key, value}}); }

} // namespace varnoke
