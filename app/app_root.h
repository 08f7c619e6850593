#pragma once

#include "providers/providers.h"

#include <QWidget>

namespace varnoke {

class PageStack;

// The program put together: each family's tab screen, record pages and settings sections, and
// the hooks between families, handed to the shell, RecordPages and the settings page, which
// include no other family's header. The first VarnokeApp does it; later calls do nothing.
void wireProgram();

// The application component: theme, language (the settings row's app language, "en" until it is
// read, made the default locale of formatting), fonts, and the page stack whose home is the start
// gate. A language change re-texts every screen in place.
class VarnokeApp : public QWidget {
    Q_OBJECT
public:
    explicit VarnokeApp(ProviderScope& scope, QWidget* parent = nullptr);
    QString language() const { return language_; }
    PageStack* pages() const { return pages_; }

    // Makes `code` the language of date and number formatting for the whole process.
    static void setDefaultLocale(const QString& code);

private:
    void applyLanguage(const QString& code);

    ProviderScope& scope_;
    PageStack* pages_;
    QString language_;
    ProviderSubscription settingsSub_;
};

// The start gate: makes sure an owner exists, then shows a spinner, first-run setup, the PIN
// screen or the shell under auto-lock, moving on by itself as the settings and the logged-in user
// change. When the shop's data cannot be opened it says so instead of spinning for ever.
class StartupGate : public QWidget {
    Q_OBJECT
public:
    enum class Shows { spinner, failure, setup, pin, shell };
    explicit StartupGate(QWidget* parent = nullptr);

    Shows shows() const { return shows_; }
    QWidget* current() const { return current_; }
    std::optional<qint64> ownerId() const { return ownerId_; }

private:
    void init();
    void update();
    void show(Shows what, QWidget* screen);
    QWidget* failurePage(const QString& text);

    ProviderScope* scope_;
    std::optional<qint64> ownerId_;
    std::optional<QString> failure_;
    std::optional<Setting> lastRow_;  // the last settings row read
    Shows shows_ = Shows::spinner;
    bool readsStarted_ = false;
    QWidget* current_ = nullptr;
    std::vector<ProviderSubscription> subs_;
};

} // namespace varnoke
