#pragma once

#include "data/repos/job_repo.h"
#include "features/record_list_screen.h"
#include "kolv_ui/kolv_list.h"
#include "providers/provider_scope.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace varnoke {

class KolvChoiceChips;
class ListArea;
class S;

// The jobs tab: the jobs of a stage group chosen by chips, found by a search within it, late
// ones marked. Filter and search start afresh each time the tab is shown.
class JobsScreen : public RecordListScreen {
    Q_OBJECT
public:
    explicit JobsScreen(QWidget* parent = nullptr);
    const std::vector<JobSummary>& shownJobs() const { return rows_; }

protected:
    void restart() override;
    void reshow() override { showRows(rows_); }

private:
    void showRows(const std::vector<JobSummary>& rows);
    KolvRow rowOf(const JobSummary& j) const;

    HelpTip* tip_ = nullptr;
    QLineEdit* search_;
    KolvChoiceChips* chips_;
    JobFilter filter_ = JobFilter::open;
    std::vector<JobSummary> rows_;
    QDateTime builtAt_;
};

} // namespace varnoke
