/*
 * Drives a page that shows one record as a printed document. Once the page is placed where a
 * provider scope can be found, it subscribes to the settings and to the right to manage, lets the
 * subclass add its own subscriptions, and asks for the record. Changes come back through render();
 * renderFrame then chooses the error page or the spinner, or returns true when record and settings
 * are both there for showContent.
 */
#include "features/receipt/record_page.h"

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

namespace varnoke {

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
}

void RecordPage::changeEvent(QEvent* e) {
    // Without a scope yet, scope_ stays null and the next change of parent tries again; once it is
    // set, moving the page does not subscribe twice.
    if (e->type() == QEvent::ParentChange && !scope_) start();
    if (e->type() == QEvent::LanguageChange) render();
    QWidget::changeEvent(e);
}

void RecordPage::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The toolbar is rebuilt only when the answer about room flips, not at every resize step.
    if (roomForToolbarWords(this) != room_) relayActions();
}

void RecordPage::start() {
    scope_ = ProviderScope::of(this);
    if (!scope_) return;
    settingsSub_ = scope_->listenNow(settingsStreamProvider, [this](const AsyncValue<Setting>& row) {
        // A row without a value leaves the last known settings in place, so a page already drawn
        // keeps them.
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
    title_->setText(title);
    relayActions();
    // A failed reload takes over the page only while no record has been read; otherwise the
    // document already there stays.
    if (loadFailure_ && !recordRead()) {
        QLayout* column = errorPage_->layout();
        while (QLayoutItem* item = column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        column->addWidget(new LoadError(failureText, [this] {
            // Cleared before render(), so that call goes to the spinner and does not delete this
            // LoadError while its own callback is running.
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

void RecordPage::relayActions() {
    // Stored before renderActions(), because addLeaveButton builds its button from room_.
    room_ = roomForToolbarWords(this);
    while (QLayoutItem* item = actions_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deleting a layout item does not delete its widget, so the button is hidden and
            // disposed of separately.
            w->hide();
            deleteSoon(w);
        }
        delete item;
    }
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
    // Reads *settings_, so renderFrame must have returned true first. With the same record and
    // settings the existing preview is kept as it is.
    if (!preview_ || recordChanged || shownSettings_ != settings_) {
        const PrintValues values = PrintValues::of(*settings_);
        Clock clock = scope_ ? scope_->read(clockProvider) : systemClock();
        // The builder holds its own copies of maker, values and clock, so a later change of
        // settings_ cannot alter a document being built.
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
