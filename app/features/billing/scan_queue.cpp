#include "features/billing/scan_queue.h"

#include "data/db_errors.h"
#include "features/billing/till_common.h"
#include "features/billing/till_logic.h"
#include "kolv_ui/kolv_burst.h"
#include "kolv_ui/kolv_focus.h"
#include "l10n/strings.h"
#include "providers/providers.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace varnoke {

// The text the box searches, as the database worker sees it: a search for another text is not run.
struct ScanQueue::SharedText {
    QMutex mutex;
    QString wanted;
    void set(const QString& w) {
        QMutexLocker lock(&mutex);
        wanted = w;
    }
    bool holds(const QString& rest) {
        QMutexLocker lock(&mutex);
        return wanted == rest;
    }
};

namespace {

// A box where the person types: it keeps its own keys.
bool isTextBox(const QWidget* w) {
    if (auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (auto* rich = qobject_cast<const QTextEdit*>(w)) return !rich->isReadOnly();
    if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

} // namespace

ScanQueue::ScanQueue(QLineEdit* box, QWidget* screen)
    : QObject(screen), box_(box), screen_(screen), boxText_(std::make_shared<SharedText>()) {
    connect(box_, &QLineEdit::textChanged, this, &ScanQueue::onChanged);
    connect(box_, &QLineEdit::returnPressed, this, &ScanQueue::onSubmitted);
    KolvFocus::addKeyTaker(screen_, [this](QKeyEvent* e) { return takeKey(e); });
    KolvBurst::setTakesCodes(box_);
}

ScanQueue::~ScanQueue() = default;

void ScanQueue::bind(ProviderScope* scope, std::shared_ptr<CartNotifier> cart) {
    scope_ = scope;
    cart_ = std::move(cart);
}

QString ScanQueue::typed() const {
    const QString box = box_->text();
    QString ahead = stuck_;
    for (const QString& t : submits_) ahead += t;
    return box.startsWith(ahead) ? box.mid(ahead.size()) : box;
}

QString ScanQueue::shownText() const {
    const QString rest = splitQty(typed()).second;
    if (!rest.isEmpty() || submits_.empty()) return rest;
    // An Enter being looked up: its search stays on show until it is done, if it has one (a
    // scanned code has none: the products stay).
    const QString sent = splitQty(submits_.back()).second;
    return sent == searchedText_ ? sent : QString();
}

bool ScanQueue::searched() const { return searchedText_ == shownText(); }

void ScanQueue::onChanged(const QString& text) {
    // The cashier edited what was kept at the front: the whole box counts again.
    if (!stuck_.isEmpty() && !text.startsWith(stuck_)) {
        stuck_.clear();
        unknown_.clear();
    }
    // Only what is typed after the Enters is searched: an Enter reads its own search with its
    // look-up.
    const auto [qty, rest] = splitQty(typed());
    boxText_->set(rest);
    pendingQty_ = qty;
    if (rest == searchedText_ && !searchError_ && !rest.isEmpty()) {
        // The same text again (an Enter's text left the box, or one that found several stays):
        // its results stand.
        emit searchChanged();
        return;
    }
    searchError_.reset();
    if (rest.isEmpty()) {
        results_.clear();
        searchedText_.clear();
        emit resultsChanged();
        emit searchChanged();
        return;
    }
    emit searchChanged();
    // The keys that came together (a scanner's) start one search, once they are all in.
    if (searchQueued_) return;
    searchQueued_ = true;
    QMetaObject::invokeMethod(this, [this] { startSearch(); }, Qt::QueuedConnection);
}

bool ScanQueue::asked(const QString& rest) const {
    if (splitQty(typed()).second == rest) return true;
    for (const QString& t : submits_)
        if (splitQty(t).second == rest) return true;
    return false;
}

void ScanQueue::startSearch() {
    searchQueued_ = false;
    const QString rest = splitQty(typed()).second;
    if (rest.isEmpty() || (rest == searchedText_ && !searchError_) || !scope_) return;
    AppDatabase* db = scope_->read(appDatabaseProvider);
    auto shared = boxText_;
    // Each key queues a search behind the worker's other work: one for a text no longer in the box
    // when the worker reaches it is not run, and an Enter's look-up goes before them all.
    auto future = db->run(
        [shared, rest](Executor& ex) -> std::optional<std::vector<Product>> {
            // At a scanner's pace the next key comes while a search over a large catalogue runs:
            // it stops then, and the Enter's look-up does not wait for it.
            // Once the box has left the text the search is given up for good: an answer cut short
            // is not whole, even if the box came back to the text since.
            bool givenUp = false;
            const auto wanted = [&] {
                if (!givenUp && !shared->holds(rest)) givenUp = true;
                return !givenUp;
            };
            if (!wanted()) return std::nullopt;
            std::vector<Product> found = ProductRepo::search(ex, rest, wanted);
            if (!wanted()) return std::nullopt;
            return found;
        },
        Database::Lane::search);
    whenDone(
        future, this,
        [this, rest](const std::optional<std::vector<Product>>& found) {
            if (!found || !asked(rest)) return;
            results_ = *found;
            searchedText_ = rest;
            emit resultsChanged();
            emit searchChanged();
        },
        [this, rest](std::exception_ptr e) {
            if (!asked(rest)) return;
            results_.clear();
            searchedText_ = rest;
            emit resultsChanged();
            searchError_ = fillText(S::of(screen_).couldNotLoadProductsTemplate(),
                                    {{"error", failureText(screen_, e)}});
            emit searchChanged();
        });
}

// An Enter whose look-up failed before its text was searched: kept as unknown, and searched
// now. When the search finds products and nothing was typed since, the text is given back to
// the box as typed, with its results on show (Enter again adds the one result).
void ScanQueue::searchKept(const QString& own) {
    if (!scope_) return;
    const QString rest = splitQty(own).second;
    auto future = scope_->read(appDatabaseProvider)->run([rest](Executor& ex) { return ProductRepo::search(ex, rest); });
    whenDone(
        future, this,
        [this, own, rest](const std::vector<Product>& found) {
            if (found.empty() || unknown_ != rest || !stuck_.endsWith(own) || !submits_.empty() || !typed().isEmpty()) return;
            stuck_.chop(own.size());
            unknown_.clear();
            results_ = found;
            searchedText_ = rest;
            onChanged(box_->text());
            emit resultsChanged();
            emit searchChanged();
        },
        [](std::exception_ptr) {});
}

void ScanQueue::onSubmitted() {
    // Each Enter owns the text typed since the texts kept or still being looked up.
    const QString box = box_->text();
    QString ahead = stuck_;
    for (const QString& t : submits_) ahead += t;
    QString own = box.startsWith(ahead) ? box.mid(ahead.size()) : box;
    if (!box.startsWith(ahead) || (submits_.empty() && splitQty(own).second.isEmpty())) {
        // The cashier edited the box meanwhile, or pressed Enter again on what was not found:
        // start afresh from what it holds.
        stuck_.clear();
        unknown_.clear();
        submits_.clear();
        own = box;
    }
    if (splitQty(own).second.isEmpty()) return;
    submits_.push_back(own);
    // The searches queued for its text are no longer the box's.
    boxText_->set(splitQty(typed()).second);
    runNext();
    // The products come back while the look-up runs on the database worker.
    emit searchChanged();
}

void ScanQueue::runNext() {
    if (running_ || paused_ || submits_.empty() || !scope_) return;
    running_ = true;
    const QString own = submits_.front();
    const QString rest = splitQty(own).second;
    whenDone(
        scope_->read(productRepoProvider)->lookUp(rest), this,
        [this, own](const ProductRepo::LookUp& l) { finish(own, l); },
        [this, own](std::exception_ptr) { finish(own, std::nullopt); });
}

void ScanQueue::finish(const QString& own, const std::optional<ProductRepo::LookUp>& lookUp) {
    running_ = false;
    if (submits_.empty() || submits_.front() != own) {
        runNext();
        return;
    }
    submits_.pop_front();
    const auto [qty, rest] = splitQty(own);
    std::optional<Product> product = lookUp ? lookUp->byBarcode : std::nullopt;
    if (lookUp && !product) {
        // Its own search: shown as the live search's answer would be.
        results_ = lookUp->found;
        searchedText_ = rest;
        searchError_.reset();
        emit resultsChanged();
        emit searchChanged();
    }
    // Not a barcode: the one search result for this very text.
    if (!product && searchedText_ == rest && results_.size() == 1 && !searchError_) product = results_.front();
    if (product) {
        cart_->addProduct(*product, qty.value_or(1));
        // Only this Enter's text leaves the box; what the scanner typed since stays.
        const QString box = box_->text();
        if (box.mid(stuck_.size()).startsWith(own)) box_->setText(box.left(stuck_.size()) + box.mid(stuck_.size() + own.size()));
        if (submits_.empty() && stuck_.isEmpty() && splitQty(box_->text()).second.isEmpty()) resetSearch();
        // A box of the screen that had the keyboard while a scanner typed keeps it.
        QWidget* focus = QApplication::focusWidget();
        if (!(focus && focus != box_ && isTextBox(focus) && screen_->isAncestorOf(focus))) refocus();
    } else if (submits_.empty() && searchedText_ == rest && results_.size() >= 2 && !searchError_) {
        // Several products match: nothing happens, the text stays part of what is typed, to be
        // narrowed down.
        onChanged(box_->text());
        if (!box_->isVisible()) emit notFoundUnseen();
    } else {
        // An unknown text stays at the front of the box until the cashier edits it; what is typed
        // after it is searched and looked up alone.
        const bool searched = searchedText_ == rest && !searchError_;
        stuck_ += own;
        unknown_ = rest;
        onChanged(box_->text());
        if (!searched) searchKept(own);
        if (!box_->isVisible()) emit notFoundUnseen();
    }
    runNext();
    if (submits_.empty()) emit settled();
}

void ScanQueue::resetSearch() {
    results_.clear();
    searchedText_.clear();
    searchError_.reset();
    emit resultsChanged();
    emit searchChanged();
}

void ScanQueue::addAndReset(const Product& product) {
    cart_->addProduct(product, pendingQty_.value_or(1));
    const bool wasPending = pending();
    submits_.clear();
    stuck_.clear();
    unknown_.clear();
    box_->clear();
    pendingQty_.reset();
    resetSearch();
    refocus();
    if (wasPending) emit settled();
}

void ScanQueue::clear() {
    box_->clear();
    pendingQty_.reset();
    resetSearch();
}

void ScanQueue::dropQty() {
    const QString box = box_->text();
    const QString t = typed();
    box_->setText(box.left(box.size() - t.size()) + splitQty(t).second);
    pendingQty_.reset();
}

void ScanQueue::refocus() {
    // A dialog or the tour holds the keyboard: it gives it back when it ends.
    if (KolvFocus::topScope(screen_)) return;
    if (box_->isVisible()) {
        box_->setFocus();
        return;
    }
    // The cart view of a narrow window: the screen holds the keyboard, its keys go to the box.
    QWidget* focus = QApplication::focusWidget();
    if (screen_->isVisible() && !(focus && isTextBox(focus) && screen_->isAncestorOf(focus))) screen_->setFocus();
}

void ScanQueue::takeScan(const QString& code) {
    if (!cart_) return;
    box_->setText(box_->text() + code);
    onSubmitted();
}

void ScanQueue::pause(bool on) {
    paused_ = on;
    if (!on) runNext();
}

bool ScanQueue::takeKey(QKeyEvent* e) {
    // The key handed to the box comes back on its way up to the parents (the box leaves Enter
    // to them): it is not taken twice.
    if (!cart_ || forwarding_) return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus && isTextBox(focus)) return false;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods != Qt::NoModifier) return false;
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const QString text = e->text();
    const bool printable = !text.isEmpty() && text.at(0).isPrint();
    if (!enter && !printable) return false;
    // A button reached with Tab is still pressed with Space or Enter.
    if ((enter || e->key() == Qt::Key_Space) && qobject_cast<QAbstractButton*>(focus)) return false;
    if (box_->isVisible()) box_->setFocus(Qt::OtherFocusReason);
    else if (focus != screen_) screen_->setFocus(Qt::OtherFocusReason);
    QKeyEvent copy(QEvent::KeyPress, e->key(), e->modifiers(), text, e->isAutoRepeat(), ushort(e->count()));
    forwarding_ = true;
    QApplication::sendEvent(box_, &copy);
    forwarding_ = false;
    return true;
}

} // namespace varnoke
