#pragma once

#include "features/cart.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace varnoke {

class KolvSegmented;
class Spinner;

// The totals panel of the Sell screen: customer, subtotal, discount, payment (with the advance
// and due date of pay later), cash given and change, the note, the job tick, the total rows and
// the Quotation and Complete sale buttons. It shows the cart and writes the cashier's choices to
// it; taking the cart off the till is the screen's.
class TotalsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TotalsPanel(QWidget* parent);

    void bind(std::shared_ptr<CartNotifier> cart);
    void setCurrencySymbol(const QString& symbol) { symbol_ = symbol; }
    void setJobsOn(bool on) { jobsOn_ = on; }
    void setBusy(bool on) { busy_ = on; }

    void retext();
    void refresh();
    // The boxes from the cart (a bill, quotation or held sale put in), or emptied for a new sale.
    void syncBoxes();
    void resetBoxes();
    void syncDiscount();
    QString cashGiven() const;

signals:
    void completeRequested();
    void quotationRequested();
    void putBackRequested();
    // A choice is made: the keyboard goes back to the scan box.
    void keyboardDone();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void build();
    void buildBanners(QWidget* content, QVBoxLayout* c);
    void buildCustomerButton(QWidget* content, QVBoxLayout* c);
    void buildDiscountRow(QWidget* content, QVBoxLayout* c);
    void buildPaymentChoice(QWidget* content, QVBoxLayout* c);
    void buildAdvanceBlock(QWidget* content, QVBoxLayout* c);
    void buildCashBlock(QWidget* content, QVBoxLayout* c);
    void buildWarningsAndDueDate(QWidget* content);
    void buildNoteBlock(QWidget* content, QVBoxLayout* c);
    void buildJobBlock(QWidget* content, QVBoxLayout* c);
    QWidget* buildFixedPart();
    void holdLeastHeight();
    void applyDiscountText(DiscountMode mode);
    void pickPaymentMethod(PaymentMethod method);
    void pickDueDate();
    void pickReadyBy();
    void chooseCustomer();
    // What has just appeared and is to be brought into view, in that order.
    QList<QWidget*> appeared(const QList<QWidget*>& before) const;
    // Scrolls each of `widgets` into view in turn, once the panel is laid out.
    void showSoon(const QList<QWidget*>& widgets);
    // The texts that may appear low in the scrolled part, and the warnings beside TOTAL.
    QList<QWidget*> edgeTexts() const;
    // The warnings that ask for a customer, beside TOTAL.
    QList<QLabel*> customerWarnings() const;

    std::shared_ptr<CartNotifier> cart_;
    QString symbol_ = QStringLiteral("Rs");
    bool jobsOn_ = false;
    bool busy_ = false;
    bool noteOpen_ = false;
    bool syncing_ = false;

    QScrollArea* scroll_;
    QWidget* fixed_;
    QList<QPointer<QWidget>> pendingShow_;
    bool showPending_ = false;
    QWidget* editBanner_;
    QLabel* editBannerText_;
    QPushButton* stopButton_;
    QWidget* quoteBanner_;
    QLabel* quoteBannerText_;
    QPushButton* putBackButton_;
    QPushButton* customerButton_;
    QWidget* subtotalRow_;
    QLabel* discountLabel_;
    QLineEdit* discountBox_;
    KolvSegmented* discountMode_;
    QLabel* discountOff_;
    KolvSegmented* payChoice_;
    QWidget* advanceBlock_;
    QLabel* advanceLabel_;
    QLineEdit* advanceBox_;
    QLabel* advanceHint_;
    QWidget* advanceMethodBlock_;
    QLabel* advanceMethodLabel_;
    KolvSegmented* advanceMethod_;
    QWidget* cashBlock_;
    QLabel* cashLabel_;
    QLineEdit* cashGivenBox_;
    QWidget* changeRow_;
    QLabel* methodWarning_;
    QLabel* owedWarning_;
    QPushButton* dueButton_;
    QPushButton* addNoteButton_;
    QWidget* noteBlock_;
    QLabel* noteLabel_;
    QPlainTextEdit* noteBox_;
    QLabel* noteHint_;
    QLabel* noteCounter_;
    QToolButton* removeNote_;
    QWidget* jobBlock_;
    QCheckBox* jobTick_;
    QLabel* jobLine_;
    QLabel* jobWarning_;
    QPushButton* readyByButton_;
    QToolButton* clearReadyBy_;
    QWidget* totalRow_;
    QWidget* alreadyPaidRow_;
    QWidget* paidNowRow_;
    QWidget* stillOwedRow_;
    QWidget* giveBackRow_;
    QPushButton* quotationButton_;
    QPushButton* completeButton_;
    Spinner* completeSpinner_;
};

} // namespace varnoke
