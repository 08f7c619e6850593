#pragma once

#include "data/repos/quotation_repo.h"
#include "features/record_list_screen.h"
#include "kolv_ui/kolv_list.h"
#include "providers/provider_scope.h"

#include <QWidget>

class QLineEdit;

namespace varnoke {

class KolvChoiceChips;
class KolvListView;
class ListArea;
class S;

// The quotations view of the bills tab: newest first, open ones or all (kept for the run),
// found by a typed search that covers them all. Rows open the quotation's page.
class QuotationsList : public RecordListScreen {
    Q_OBJECT
public:
    explicit QuotationsList(QWidget* parent = nullptr);
    // Whether the list shows open ones only, as the chips show it.
    bool openOnlyShown() const;

protected:
    void restart() override;
    void reshow() override { showRows(rows_); }

private:
    void showRows(const std::vector<QuotationSummary>& rows);
    KolvRow rowOf(const QuotationSummary& q, const QDateTime& now) const;

    QLineEdit* search_;
    KolvChoiceChips* chips_;
    std::vector<QuotationSummary> rows_;
    QDateTime builtAt_;
};

// One quotation as the list shows it, with days left counted from `now`.
KolvRow quotationRowOf(const QuotationSummary& q, const QDateTime& now, const QString& currency, const S& s);

} // namespace varnoke
