/*
 * Builds a record's page and keeps its title, toolbar and content in step with the record, the
 * settings, the language and the width. Being given a parent runs start(), which subscribes and
 * then reloads; what arrives leads to render(). There renderFrame() picks the error page or the
 * spinner, or returns true when showContent() may follow. Title and toolbar share one row:
 * fitTitle() reserves width for the title's number, then relayActions() measures the buttons with
 * words and falls back to icons. Buttons are rebuilt rather than updated, so a pointer to one must
 * not be kept.
 */
#include "features/record_page.h"

#include "kolv_ui/kolv_theme.h"
#include "printing/pdf_preview.h"
#include "printing/receipt_pdf.h"
#include "providers/providers.h"
#include "widgets/page_stack.h"
#include "widgets/shared_controls.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QToolButton>

#include <algorithm>

namespace varnoke {

namespace {

// A toolbar action as an icon alone: the 20-pixel icon and its padding.
constexpr int kIconActionWidth = 40;

// The number of a record's title ("#218560", "Q-1001"): its first word with a digit.
QString titleNumber(const QString& title) {
    // Takes the whole run of non-spaces around the first digit: "Bill #218560 Ali" gives
    // "#218560". A title without a digit gives an empty string, which the callers test for.
    static const QRegularExpression number(QStringLiteral("\\S*\\d\\S*"));
    return number.match(title).captured(0);
}

// `title` as it fits in `width` pixels: whole when it fits, else the words after the number
// yield first and then those before it, each with an ellipsis; the number is never cut.
QString fitAroundNumber(const QString& title, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(title) <= width) return title;
    const QString keep = titleNumber(title);
    const qsizetype at = keep.isEmpty() ? -1 : title.indexOf(keep);
    if (at < 0) return metrics.elidedText(title, Qt::ElideRight, width);
    const QString ellipsis(QChar(0x2026));
    const QString head = title.left(at), tail = title.mid(at + keep.size());
    // With a width of 100, an ellipsis of 8 and 80 for head and number, room is 20 and the tail is
    // cut to fit it. With 95 for them, room is 5, so the tail shrinks to a bare ellipsis and the
    // head loses its left end.
    const int room = width - metrics.horizontalAdvance(head + keep);
    if (room >= metrics.horizontalAdvance(ellipsis)) {
        const QString rest = metrics.elidedText(tail, Qt::ElideRight, room);
        return head + keep + (rest.isEmpty() ? ellipsis : rest);
    }
    // This goes negative when the number and an ellipsis are already too wide. The result then
    // overruns the width, since the number stays whole.
    const int headRoom = width - metrics.horizontalAdvance(keep + ellipsis);
    QString start = metrics.elidedText(head, Qt::ElideLeft, std::max(0, headRoom));
    if (start.isEmpty() && !head.isEmpty()) start = ellipsis;
    return start + keep + ellipsis;
}

// The frame: a bar with the title and room for actions, over a stack of a spinner, an error page
// and the content column, which starts with a bold banner.
struct RecordPageFrame {
    QLabel* title;
    QHBoxLayout* actions;
    QStackedLayout* stack;
    QWidget* spinnerPage;
    QWidget* errorPage;
    QWidget* content;
    QVBoxLayout* contentColumn;
    QLabel* banner;
};

RecordPageFrame buildRecordPageFrame(QWidget* page, const QString& name) {
    RecordPageFrame f{};
    const QString screen = name + QStringLiteral("Screen");
    page->setObjectName(screen);
    page->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the background off the child widgets, which a rule without a selector
    // would reach.
    page->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(screen, kolv::page.name()));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(page);
    bar->setObjectName(name + QStringLiteral("Bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#%1 { background: %2; border-bottom: 1px solid %3; }")
                           .arg(bar->objectName(), kolv::chrome.name(), kolv::rule.name()));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 8, 12, 8);
    f.title = new QLabel(bar);
    f.title->setObjectName(name + QStringLiteral("Title"));
    setTextStyle(f.title, kolv::TextStyle::titleLarge);
    // A long title gives way to the actions on a narrow window.
    f.title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    barRow->addWidget(f.title, 1);
    f.actions = new QHBoxLayout;
    f.actions->setSpacing(4);
    barRow->addLayout(f.actions);
    layout->addWidget(bar);

    auto* body = new QWidget(page);
    f.stack = new QStackedLayout(body);
    f.spinnerPage = new QWidget(body);
    auto* sc = new QVBoxLayout(f.spinnerPage);
    sc->addStretch();
    sc->addWidget(new Spinner(40, f.spinnerPage), 0, Qt::AlignHCenter);
    sc->addStretch();
    f.stack->addWidget(f.spinnerPage);
    f.errorPage = new QWidget(body);
    // Left empty here; renderFrame() fills this layout through errorPage_->layout() when a first
    // read fails.
    new QVBoxLayout(f.errorPage);
    f.stack->addWidget(f.errorPage);
    f.content = new QWidget(body);
    f.contentColumn = new QVBoxLayout(f.content);
    f.contentColumn->setContentsMargins(0, 0, 0, 0);
    f.contentColumn->setSpacing(0);
    f.banner = new QLabel(f.content);
    f.banner->setObjectName(name + QStringLiteral("Banner"));
    f.banner->setAlignment(Qt::AlignCenter);
    f.banner->setWordWrap(true);
    f.banner->setMargin(12);
    QFont bold = f.banner->font();
    bold.setBold(true);
    f.banner->setFont(bold);
    f.contentColumn->addWidget(f.banner);
    f.stack->addWidget(f.content);
    layout->addWidget(body, 1);
    return f;
}

} // namespace

RecordPage::RecordPage(const QString& name, QWidget* parent) : QWidget(parent) {
    const RecordPageFrame frame = buildRecordPageFrame(this, name);
    title_ = frame.title;
    actions_ = frame.actions;
    stack_ = frame.stack;
    spinnerPage_ = frame.spinnerPage;
    errorPage_ = frame.errorPage;
    content_ = frame.content;
    contentColumn_ = frame.contentColumn;
    banner_ = frame.banner;
    // The label's width also changes when the toolbar's does, without a resize of the page, so the
    // title is fitted on the label's own events.
    title_->installEventFilter(this);
}

void RecordPage::changeEvent(QEvent* e) {
    // If no scope is found, scope_ stays null and the next change of parent tries again. A
    // language change renders even before that, so render() can't count on scope_ or settings_
    // being there.
    if (e->type() == QEvent::ParentChange && !scope_) start();
    if (e->type() == QEvent::LanguageChange) render();
    QWidget::changeEvent(e);
}

void RecordPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // room_ holds the last layout's choice, so the buttons are rebuilt only when the answer flips,
    // not at each step of a drag. While icons are shown, wordsFit() still uses the width last
    // measured with words, which lets the words come back.
    if ((roomForToolbarWords(this) && wordsFit()) != room_) relayActions();
}

bool RecordPage::eventFilter(QObject* watched, QEvent* e) {
    if (watched == title_ && (e->type() == QEvent::Resize || e->type() == QEvent::FontChange || e->type() == QEvent::Polish))
        fitTitle();
    return QWidget::eventFilter(watched, e);
}

void RecordPage::fitTitle() {
    const QFontMetrics metrics = title_->fontMetrics();
    const QString keep = titleNumber(fullTitle_);
    // Room for the title up to its number at least ("Bill #218560…"): the actions' words give way
    // before it does.
    const qsizetype at = keep.isEmpty() ? -1 : fullTitle_.indexOf(keep);
    title_->setMinimumWidth(at < 0 ? 0 : metrics.horizontalAdvance(fullTitle_.left(at + keep.size()) + QChar(0x2026)) + 2);
    const QString shown = fitAroundNumber(fullTitle_, metrics, title_->contentsRect().width());
    // Setting the same text again would ask for a new layout for nothing, and this runs from the
    // label's own resize.
    if (title_->text() != shown) title_->setText(shown);
    title_->setToolTip(shown == fullTitle_ ? QString() : fullTitle_);
}

bool RecordPage::wordsFit() const {
    const QLayout* bar = title_->parentWidget()->layout();
    const QMargins m = bar->contentsMargins();
    // With margins of 16 and 12, a title minimum of 120, spacing 6 and words of 200, the sum is
    // 354: a page 354 wide keeps its words, one of 353 doesn't.
    return m.left() + title_->minimumWidth() + bar->spacing() + wordsWidth_ + m.right() <= width();
}

void RecordPage::start() {
    scope_ = ProviderScope::of(this);
    if (!scope_) return;
    settingsSub_ = scope_->listenNow(settingsStreamProvider, [this](const AsyncValue<Setting>& row) {
        // A row without a value leaves the last settings in place, so content already shown
        // doesn't fall back to the spinner.
        if (row.hasValue()) settings_ = row.value();
        render();
    });
    manageSub_ = scope_->listenNow(canManageProvider, [this](bool on) {
        canManage_ = on;
        render();
    });
    subscribeOwn();
    reload();
}

bool RecordPage::renderFrame(const QString& title, const QString& failureText) {
    fullTitle_ = title;
    title_->setAccessibleName(title);
    // Must come before relayActions(): wordsFit() reads the minimum width that fitTitle() sets for
    // this title.
    fitTitle();
    relayActions();
    if (loadFailure_ && !recordRead()) {
        QLayout* column = errorPage_->layout();
        // takeAt() hands the item over to the caller, and deleting an item doesn't delete its
        // widget, so both are deleted here.
        while (QLayoutItem* item = column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        column->addWidget(new LoadError(failureText, [this] {
            // Cleared before render(), so that the page turns to the spinner. With the failure
            // still set, renderFrame() would delete this LoadError while its own callback is
            // running.
            loadFailure_.reset();
            render();
            reload();
        }, errorPage_));
        stack_->setCurrentWidget(errorPage_);
        return false;
    }
    // The settings are required too, because showContent() dereferences settings_.
    if (!recordRead() || !settings_) {
        stack_->setCurrentWidget(spinnerPage_);
        return false;
    }
    return true;
}

void RecordPage::clearActions() {
    while (QLayoutItem* item = actions_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once so the old button isn't seen beside its replacement; its deletion is
            // put off because its own click may have led here, for instance through setBusy().
            w->hide();
            deleteSoon(w);
        }
        delete item;
    }
}

void RecordPage::relayActions() {
    // Set before renderActions(), since buttons such as the leave button read room_ to choose
    // between words and an icon alone.
    room_ = roomForToolbarWords(this);
    clearActions();
    renderActions();
    // The words never hold the window wider than it is asked to be: where they do not fit, the
    // toolbar is laid out again with icons alone.
    // Measured one by one: new buttons show only once the event loop runs, and a layout counts
    // shown ones alone.
    int words = 0;
    for (int i = 0; i < actions_->count(); ++i)
        if (QWidget* w = actions_->itemAt(i)->widget()) {
            w->ensurePolished();  // its style sheet sets its font and padding
            // Spacing counts from the second item on: buttons of 90, 80 and 70 with spacing 4 come
            // to 90 + 84 + 74 = 248.
            words += w->sizeHint().width() + (i ? actions_->spacing() : 0);
            w->setMinimumWidth(std::min(w->sizeHint().width(), kIconActionWidth));
        }
    // Icons alone were measured in this case. Keeping that sum as wordsWidth_ would make
    // wordsFit() answer yes too early.
    if (!room_) return;
    wordsWidth_ = words;
    if (wordsFit()) return;
    room_ = false;
    clearActions();
    renderActions();
}

void RecordPage::setBusy(bool busy) {
    busy_ = busy;
    relayActions();
}

void RecordPage::addLeaveButton(const QString& text, const QString& name, bool toFirst) {
    QToolButton* leave = toolbarButton(KolvIcon::done, text, [this, toFirst] {
        PageStack* pages = PageStack::of(this);
        if (!pages) return;
        if (toFirst) pages->popToFirst();
        else pages->pop();
    }, room_, this);
    leave->setObjectName(name);
    actions_->addWidget(leave);
}

void RecordPage::showContent(bool recordChanged, DocumentMaker make, const PrintedDocument& document, const QString& previewName) {
    // Renders for other reasons, such as a language change or the busy state, keep the document as
    // laid out. Call this only once renderFrame() has returned true, as settings_ must hold a
    // value.
    if (!preview_ || recordChanged || shownSettings_ != settings_) {
        const PrintValues values = PrintValues::of(*settings_);
        Clock clock = scope_ ? scope_->read(clockProvider) : systemClock();
        // The builder captures the maker, values and clock by copy, so it can run after this call
        // has returned.
        PdfPreview::Builder build = [make, values, clock] { return make(values, clock); };
        if (!preview_) {
            preview_ = new PdfPreview(build, document, content_);
            preview_->setObjectName(previewName);
            contentColumn_->addWidget(preview_, 1);
        } else {
            preview_->setDocument(build, document);
        }
        shownSettings_ = settings_;
    }
    stack_->setCurrentWidget(content_);
}

} // namespace varnoke
