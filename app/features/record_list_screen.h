#pragma once

#include "features/screen_texts.h"
#include "providers/provider_scope.h"
#include "widgets/list_area.h"

#include <QString>
#include <QWidget>

#include <exception>
#include <vector>

namespace varnoke {

class KolvListView;
class S;

// The frame of a record list tab: its texts are set once it is placed (and again on each change
// of language), its query starts once it finds its providers, and the rows it holds are shown
// again, once the first result is in, when the language or the currency symbol changes.
class RecordListScreen : public QWidget {
public:
    KolvListView* list() const { return area_->list(); }

protected:
    explicit RecordListScreen(QWidget* parent = nullptr) : QWidget(parent) {}
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

    // Starts the list's query afresh: once the providers are found, and when a search or filter changes.
    virtual void restart() = 0;
    // Shows the rows held once more.
    virtual void reshow() = 0;

    // Follows `watched` in place of what was followed: a spinner until its first value, `show`
    // with each value, and on failure `failedTemplate` filled with the failure's own text.
    template <class T, class Show>
    void follow(const Watched<T>& watched, Show show, QString (S::*failedTemplate)() const) {
        sub_.cancel();
        area_->showLoading();
        sub_ = watched.listen(std::move(show), [this, failedTemplate](std::exception_ptr e) { showFailure(failedTemplate, e); });
    }

    ScreenTexts texts_;
    ProviderScope* scope_ = nullptr;
    ListArea* area_ = nullptr;
    QString currency_ = QStringLiteral("Rs");

private:
    void showFailure(QString (S::*failedTemplate)() const, std::exception_ptr e);

    Subscription sub_;
    std::vector<ProviderSubscription> subs_;
};

} // namespace varnoke
