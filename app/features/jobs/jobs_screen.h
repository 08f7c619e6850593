#pragma once

#include "data/repos/job_repo.h"
#include "features/record_list_screen.h"
#include "kolv_ui/kolv_list.h"
#include "providers/provider_scope.h"
#include "widgets/paged_list.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace varnoke {

class KolvChoiceChips;
class ListArea;
class S;

// The jobs tab: the jobs of a stage group chosen by chips, found by a search within it, late
// ones marked. Filter and search start afresh each time the tab is shown. The list is read in
// windows as it is scrolled, and a change of what it reads re-reads the rows it shows.
class JobsScreen : public RecordListScreen {
    Q_OBJECT
public:
    explicit JobsScreen(QWidget* parent = nullptr);
    const std::vector<JobSummary>& shownJobs() const { return rows_; }
    bool hasMore() const { return paged_->more(); }

    static constexpr int kFirstWindow = 100;
    static constexpr int kNextWindow = 200;

protected:
    void restart() override;
    void reshow() override { showRows(); }

private:
    void load(bool more);
    void showRows();
    KolvRow rowOf(const JobSummary& j) const;

    HelpTip* tip_ = nullptr;
    QLineEdit* search_;
    KolvChoiceChips* chips_;
    JobFilter filter_ = JobFilter::open;
    std::vector<JobSummary> rows_;
    JobCursor last_;          // where the rows shown end
    std::unique_ptr<PagedList> paged_;
    QMetaObject::Connection changes_;
    QDateTime builtAt_;
};

} // namespace varnoke
