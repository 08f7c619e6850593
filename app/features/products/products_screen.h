#pragma once

#include "widgets/paged_list.h"

#include "data/db/database.h"
#include "data/db/tables.h"
#include "kolv_ui/kolv_list.h"
#include "providers/provider_scope.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace varnoke {

class KolvExtendedFab;
class KolvListView;
class PageBar;
class HelpTip;

class S;

// One product as the list shows it.
KolvRow productRowOf(const Product& p, const QString& currency, bool canManage, const S& s);

// The products tab, and the page the Today tab's running-low card opens with `startFiltered`
// (the low-stock filter switched on after the first frame). Search and filter live as long as
// the screen does.
class ProductsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProductsScreen(bool startFiltered = false, QWidget* parent = nullptr);
    bool startFiltered() const { return startFiltered_; }
    bool lowStockOnly() const { return lowOnly_; }
    KolvListView* list() const { return list_; }
    // The shown products, in the list's order: the windows read so far.
    const std::vector<Product>& shownProducts() const { return products_; }
    bool hasMore() const { return paged_->more(); }
    static constexpr int kFirstWindow = 100;
    static constexpr int kNextWindow = 200;

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void bind();
    void retranslate();
    void restartList();
    void load(bool more);
    void showList();
    void setLowOnly(bool on);
    void clearFilters();
    void addStock(const Product& product);
    KolvRow rowOf(const Product& p) const;
    bool filtered() const { return !search_.trimmed().isEmpty() || lowOnly_; }

    const bool startFiltered_;
    ProviderScope* scope_ = nullptr;
    PageBar* bar_;
    HelpTip* tip_ = nullptr;
    QLineEdit* searchField_;
    QPushButton* lowChip_;
    QStackedWidget* content_;
    QWidget* loading_;
    QWidget* failed_ = nullptr;
    QWidget* emptyBox_;
    QLabel* emptyText_;
    QPushButton* showAll_;
    KolvListView* list_;
    KolvExtendedFab* fab_;
    QString search_;
    bool lowOnly_ = false;
    bool canManage_ = false;
    bool firstFrameSeen_ = false;
    QString currency_ = QStringLiteral("Rs");
    std::vector<Product> products_;
    bool loaded_ = false;
    std::unique_ptr<PagedList> paged_;
    QMetaObject::Connection changes_;
    std::vector<ProviderSubscription> subs_;
};

} // namespace varnoke
