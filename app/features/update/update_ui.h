#pragma once

#include "data/update/update_service.h"
#include "providers/provider_scope.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace varnoke {

class Spinner;

// The update service of this build; none when the build has no update settings (updates off).
extern const Provider<std::shared_ptr<UpdateService>> updateServiceProvider;
// The offered update: set by a check that finds one, cleared by one that finds none.
extern const StateProvider<std::optional<UpdateManifest>> availableUpdateProvider;
// The time of the last check known in this run.
extern const StateProvider<std::optional<QDateTime>> lastUpdateCheckProvider;

// Runs a check and records it: the time (in this run and in update_check.json) whatever the
// result, and the offer after available or upToDate (other results keep what was offered).
QFuture<UpdateCheck> checkForUpdate(ProviderScope& scope);

// A package's size as offered: "5.0 MB" under 10 MB, "25 MB" from there on.
QString updateSizeText(qint64 bytes);

// The strip above the shell's pages when a newer build is offered, for owners and admins, until
// Later; while shown it runs the automatic check a minute after it appears and then every hour,
// at most once in 23 hours.
class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    explicit UpdateBanner(std::function<void()> onSee, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* e) override;

private:
    void refresh();
    void autoCheck();

    ProviderScope* scope_;
    std::function<void()> onSee_;
    QLabel* text_;
    QPushButton* see_;
    QPushButton* later_;
    QTimer* first_ = nullptr;
    QTimer* hourly_ = nullptr;
    // The automatic check under way: the last check's time is written when it ends, so until
    // then a check coming due would ask again.
    bool checking_ = false;
    std::vector<ProviderSubscription> subs_;
};

// The settings screen's "Updates": the version, the automatic check's switch, Check now with
// the last check and its result, and the offer with Download and install.
class UpdatesSection : public QWidget {
    Q_OBJECT
public:
    explicit UpdatesSection(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* e) override;

private:
    void refresh();
    void checkNow();

    ProviderScope* scope_;
    bool checking_ = false;
    std::optional<UpdateCheckResult> result_;
    QLabel* title_;
    QLabel* version_;
    QLabel* off_ = nullptr;
    QCheckBox* auto_ = nullptr;
    QLabel* autoHelp_ = nullptr;
    QPushButton* check_ = nullptr;
    Spinner* spinner_ = nullptr;
    QLabel* lastChecked_ = nullptr;
    QLabel* resultLine_ = nullptr;
    QWidget* offer_ = nullptr;
    QVBoxLayout* offerColumn_ = nullptr;
    std::optional<UpdateManifest> shownOffer_;
    QString shownLanguage_;
    std::vector<ProviderSubscription> subs_;
};

// Downloads the offered package for this computer in a dialog, takes a forced backup (at most
// 20 s), asks once more and on "Install now" starts the installer and ends the program 600 ms
// later.
void downloadAndInstall(QWidget* context, ProviderScope& scope, const UpdateManifest& manifest);

// Waits that tests shorten; real runs keep the defaults.
namespace UpdateUiTimings {
struct Values {
    std::chrono::milliseconds firstCheck{60000};
    std::chrono::milliseconds checkEvery{3600000};
    std::chrono::milliseconds backupWait{20000};
    std::chrono::milliseconds exitDelay{600};
};
void set(const Values& v);
const Values& get();
} // namespace UpdateUiTimings

} // namespace varnoke
