#pragma once

#include "providers/providers.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace varnoke {

class FormField;
class PhoneField;
class Spinner;

// First-run setup: a language page, then the shop's details and the owner's name and PIN. Start
// names the owner, gives them the PIN, logs them in and marks setup done; the start gate then
// shows the shell. Both pages offer to bring a shop's data from another computer instead.
class SetupScreen : public QWidget {
    Q_OBJECT
public:
    SetupScreen(qint64 ownerId, QWidget* parent = nullptr);

    qint64 ownerId() const { return ownerId_; }
    bool onFormPage() const { return languageChosen_; }
    bool busy() const { return busy_; }
    QString country() const { return country_; }

    // Whether the program runs portable ("Shop Data" beside it); tests replace it.
    static void setPortableCheck(std::function<bool()> check);

protected:
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QPushButton* chosenTile() const;
    QWidget* buildLanguagePage();
    QWidget* buildFormPage();
    void onSettings(const AsyncValue<Setting>& row);
    void prefill(const Setting& row);
    void retext();
    void showPage(bool form);
    void chooseLanguage(const QString& code);
    bool validate();
    void start();
    void setBusy(bool on);
    void fail(const QString& message);
    void bringData();

    qint64 ownerId_;
    ProviderScope* scope_;
    QString language_ = QStringLiteral("en");
    QString country_ = QStringLiteral("LK");
    bool filled_ = false;
    bool busy_ = false;
    // This screen gave the owner a name and PIN already (a later write failed): a retry updates them.
    bool ownerSetUp_ = false;
    bool languageChosen_ = false;

    QStackedWidget* pages_;
    // Language page.
    QLabel* heading_;
    QPushButton* tileEn_;
    QPushButton* tileSi_;
    QPushButton* continue_;
    QPushButton* bringLanguage_;
    QLabel* portableHint_;
    // Form page.
    QPushButton* changeLanguage_;
    QLabel* welcome_;
    QLabel* subtitle_;
    FormField* shopName_;
    PhoneField* phone_;
    FormField* address_;
    QLabel* ownerHeading_;
    FormField* ownerName_;
    FormField* pin_;
    FormField* pinAgain_;
    QLabel* pinNote_;
    QLabel* failure_;
    QPushButton* start_;
    Spinner* spinner_;
    QPushButton* bringForm_;
    ProviderSubscription settingsSub_;
};

} // namespace varnoke
