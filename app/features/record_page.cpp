#include "features/record_page.h"

#include "printing/pdf_preview.h"
#include "printing/receipt_pdf.h"
#include "providers/providers.h"
#include "widgets/page_stack.h"
#include "widgets/shared_controls.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QStackedLayout>
#include <QToolButton>

#include <algorithm>

namespace varnoke {

namespace {

// A toolbar action as an icon alone: the 20-pixel icon and its padding.
constexpr int kIconActionWidth = 40;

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
    title_->installEventFilter(this);
}

void RecordPage::changeEvent(QEvent* e) {
    if (e->type() == QEvent::ParentChange && !scope_) start();
    if (e->type() == QEvent::LanguageChange) render();
    QWidget::changeEvent(e);
}

void RecordPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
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
    if (title_->text() != shown) title_->setText(shown);
    title_->setToolTip(shown == fullTitle_ ? QString() : fullTitle_);
}

bool RecordPage::wordsFit() const {
    const QLayout* bar = title_->parentWidget()->layout();
    const QMargins m = bar->contentsMargins();
    return m.left() + title_->minimumWidth() + bar->spacing() + wordsWidth_ + m.right() <= width();
}

void RecordPage::start() {
    scope_ = ProviderScope::of(this);
    if (!scope_) return;
    settingsSub_ = scope_->listenNow(settingsStreamProvider, [this](const AsyncValue<Setting>& row) {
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
    fitTitle();
    relayActions();
    if (loadFailure_ && !recordRead()) {
        QLayout* column = errorPage_->layout();
        while (QLayoutItem* item = column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        column->addWidget(new LoadError(failureText, [this] {
            loadFailure_.reset();
            render();
            reload();
        }, errorPage_));
        stack_->setCurrentWidget(errorPage_);
        return false;
    }
    if (!recordRead() || !settings_) {
        stack_->setCurrentWidget(spinnerPage_);
        return false;
    }
    return true;
}

void RecordPage::clearActions() {
    while (QLayoutItem* item = actions_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            deleteSoon(w);
        }
        delete item;
    }
}

void RecordPage::relayActions() {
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
            words += w->sizeHint().width() + (i ? actions_->spacing() : 0);
            w->setMinimumWidth(std::min(w->sizeHint().width(), kIconActionWidth));
        }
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

void RecordPage::showContent(bool recordChanged, DocumentMaker make, const QString& fileName, const QString& previewName) {
    if (!preview_ || recordChanged || shownSettings_ != settings_) {
        const PrintValues values = PrintValues::of(*settings_);
        Clock clock = scope_ ? scope_->read(clockProvider) : systemClock();
        PdfPreview::Builder build = [make, values, clock] { return make(values, clock); };
        if (!preview_) {
            preview_ = new PdfPreview(build, fileName, content_);
            preview_->setObjectName(previewName);
            contentColumn_->addWidget(preview_, 1);
        } else {
            preview_->setDocument(build, fileName);
        }
        shownSettings_ = settings_;
    }
    stack_->setCurrentWidget(content_);
}

} // namespace varnoke
