#pragma once

#include "data/repos/product_repo.h"
#include "features/cart.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace varnoke {

class ProviderScope;

// The scan box of the Sell screen and what it looks up: the live search of what is typed, the
// Enters queued while a scanner types on, and the screen's keys. While the screen is shown and no
// dialog is open, a printable key or Enter that would go to a widget other than a text box goes to
// the scan box, with the focus (Enter on a button presses it); in the narrow cart view, where the
// box is hidden, the key goes to the box all the same and the cart view stays. A scanner's code
// typed anywhere on the screen comes to the box too (the kit tells a burst from a person).
class ScanQueue : public QObject {
    Q_OBJECT
public:
    ScanQueue(QLineEdit* box, QWidget* screen);
    ~ScanQueue() override;

    void bind(ProviderScope* scope, std::shared_ptr<CartNotifier> cart);

    // What the box holds after the codes kept at its front (ones that found nothing) and the
    // Enters still being looked up: what the live search and Enter look at.
    QString typed() const;
    std::optional<int> pendingQty() const { return pendingQty_; }
    const std::vector<Product>& results() const { return results_; }
    // The text whose search the products area shows: the rest of what is typed, or while an
    // Enter is looked up with nothing typed after it, that Enter's.
    QString shownText() const;
    // Whether the results (or the error) are for the shown text.
    bool searched() const;
    bool pending() const { return !submits_.empty(); }
    const std::optional<QString>& searchError() const { return searchError_; }
    // The last code that found nothing while it is still kept at the front of the box.
    QString unknownCode() const { return stuck_.isEmpty() ? QString() : unknown_; }

    // A product chosen from the grid or the results: added with the pending quantity.
    void addAndReset(const Product& product);
    // The box emptied: a custom item added or the sale put aside.
    void clear();
    // Leaves only the rest of what is typed, without its quantity.
    void dropQty();
    // The keyboard to the scan box (to the screen in the cart view), unless a dialog holds it.
    void refocus();
    // A scanner's code typed while the keyboard was elsewhere: looked up as if typed into the scan
    // box; a box of the screen that has the keyboard keeps it.
    void takeScan(const QString& code);
    // While paused (a sale being written), Enters wait: what they add goes to the next cart.
    void pause(bool on);

signals:
    // New results (or none).
    void resultsChanged();
    // The results, the searched text, the error or the pending quantity changed.
    void searchChanged();
    // An Enter added nothing while the box was hidden (the narrow cart view).
    void notFoundUnseen();
    // The last Enter being looked up has been dealt with (or dropped): none is pending.
    void settled();

private:
    void onChanged(const QString& text);
    void startSearch();
    bool asked(const QString& rest) const;
    void searchKept(const QString& own);
    void onSubmitted();
    void runNext();
    void finish(const QString& own, const std::optional<ProductRepo::LookUp>& lookUp);
    void resetSearch();
    bool takeKey(QKeyEvent* e);

    struct SharedText;
    QLineEdit* box_;
    QWidget* screen_;
    ProviderScope* scope_ = nullptr;
    std::shared_ptr<CartNotifier> cart_;
    std::shared_ptr<SharedText> boxText_;

    std::optional<int> pendingQty_;
    std::vector<Product> results_;
    QString searchedText_;
    std::optional<QString> searchError_;
    // Submitted texts still at the front of the box, oldest first; the first is being looked up.
    std::deque<QString> submits_;
    // Texts of finished submits that found nothing, still at the front of the box; the last one.
    QString stuck_;
    QString unknown_;
    bool running_ = false;
    bool forwarding_ = false;
    bool searchQueued_ = false;
    bool paused_ = false;
};

} // namespace varnoke
