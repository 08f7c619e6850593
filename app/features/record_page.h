#pragma once

#include "data/db/database.h"
#include "data/db/tables.h"
#include "domain/clock.h"
#include "features/record_ui.h"
#include "printing/print_facility.h"
#include "providers/provider_scope.h"

#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace varnoke {

class PdfPreview;
struct PrintValues;

// A bill's or a quotation's page on the record page frame. Once it is placed in a scope it reads
// the settings row and whether the user may manage records, then the record; it re-texts on a
// language change and lays its toolbar out again when the room for words beside icons changes.
class RecordPage : public QWidget {
    Q_OBJECT
public:
    PdfPreview* preview() const { return preview_; }
    // Reads the record again.
    virtual void reload() = 0;

protected:
    // Objects are named "<name>Screen", "<name>Bar", "<name>Title" and "<name>Banner".
    RecordPage(const QString& name, QWidget* parent);

    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    virtual void render() = 0;
    // Fills the toolbar, which is empty when this is called.
    virtual void renderActions() = 0;
    // Whether the record is there to show.
    virtual bool recordRead() const = 0;
    // The page's own subscriptions, after the shared ones and before the first read.
    virtual void subscribeOwn() {}

    // Reads the record: only the latest read counts, and a failure shows only while nothing was read.
    template <class T> void readRecord(QFuture<T> f, std::function<void(const T&)> take);
    // The title and the toolbar; then the error page while a first read failed, or the spinner
    // until the record and the settings are read. True when the content is to show.
    bool renderFrame(const QString& title, const QString& failureText);
    void setBusy(bool busy);
    // The toolbar's last button, which leaves the page: one page back, or back to the first.
    void addLeaveButton(const QString& text, const QString& name, bool toFirst);
    // The content. The document under the banner is laid out again when `recordChanged` or when
    // the settings row changed since it was last laid out.
    using DocumentMaker = std::function<QFuture<QByteArray>(const PrintValues&, const Clock&)>;
    void showContent(bool recordChanged, DocumentMaker make, const PrintedDocument& document, const QString& previewName);

    ProviderScope* scope_ = nullptr;
    std::optional<QString> loadFailure_;
    std::optional<Setting> settings_;
    bool canManage_ = false;
    bool busy_ = false;
    bool room_ = true;

    QHBoxLayout* actions_;
    QWidget* content_;
    QVBoxLayout* contentColumn_;
    QLabel* banner_;

private:
    void start();
    // The toolbar anew, with words beside its icons where there is room for all of them beside
    // the title's number; else icons alone, each with its name as its tip.
    void relayActions();
    void clearActions();
    // Whether the actions with their words, `wordsWidth_` wide, fit beside the title's number.
    bool wordsFit() const;
    // The title in the room its label has: the number whole, the rest yielding with an ellipsis.
    void fitTitle();

    int generation_ = 0;
    ProviderSubscription settingsSub_, manageSub_;
    QLabel* title_;
    QString fullTitle_;
    int wordsWidth_ = 0;
    QStackedLayout* stack_;
    QWidget* spinnerPage_;
    QWidget* errorPage_;
    PdfPreview* preview_ = nullptr;
    std::optional<Setting> shownSettings_;
};

template <class T> void RecordPage::readRecord(QFuture<T> f, std::function<void(const T&)> take) {
    const int generation = ++generation_;
    whenDone(f, this,
             [this, generation, take](const T& value) {
                 if (generation != generation_) return;
                 take(value);
                 render();
             },
             [this, generation](std::exception_ptr e) {
                 if (generation != generation_) return;
                 // A record read before stays showing; only a first read that fails says so.
                 if (!recordRead()) loadFailure_ = failureText(this, e);
                 render();
             });
}

} // namespace varnoke
