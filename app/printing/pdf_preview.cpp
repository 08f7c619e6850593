/*
 * Runs a builder that delivers PDF bytes later, shows the pages, and hands the same bytes to the
 * print facility for printing or saving. Each build passes through build() and ends in showBytes()
 * or fail(), which switch the stacked spinner, view and error place and emit stateChanged. A
 * generation counter lets the newest build alone deliver its result. The bytes stay in a member
 * that the buffer and the PDF document read from, so they are replaced or destroyed after the
 * document is closed. Printing runs beside this with two flags of its own, and the Print button
 * depends on both flags and the state.
 */
#include "printing/pdf_preview.h"

#include "data/db_errors.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "printing/print_facility.h"
#include "printing/print_failure.h"
#include "data/db/database.h"
#include "widgets/shared_controls.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QEvent>
#include <QFutureWatcher>
#include <QPdfDocument>
#include <QPdfPageRenderer>
#include <QPdfView>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>

namespace varnoke {

// Starts the first build as its last step, because a builder that throws at once leads straight to
// fail(), which uses the buttons, the stack and the error place. The first stateChanged goes out
// before a caller can connect, so a caller reads state() after construction.
PdfPreview::PdfPreview(Builder builder, const PrintedDocument& document, QWidget* parent)
    : QWidget(parent), builder_(std::move(builder)), printed_(document) {
    setObjectName(QStringLiteral("pdfPreview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* actions = new QWidget(this);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(12, 8, 12, 8);
    row->addStretch();
    print_ = new QPushButton(actions);
    print_->setObjectName(QStringLiteral("pdfPrint"));
    setButtonKind(print_, kolv::ButtonKind::filled);
    save_ = new QPushButton(actions);
    save_->setObjectName(QStringLiteral("pdfSaveCopy"));
    setButtonKind(save_, kolv::ButtonKind::outlined);
    printSpinner_ = new Spinner(20, actions);
    printSpinner_->setObjectName(QStringLiteral("pdfPrintSpinner"));
    printSpinner_->hide();
    row->addWidget(save_);
    row->addWidget(printSpinner_);
    row->addWidget(print_);
    column->addWidget(actions);
    // The abilities are read once here; a facility set later does not change which buttons this
    // preview shows.
    const PrintAbilities can = printFacility().abilities();
    print_->setVisible(can.canPrint);
    save_->setVisible(can.canShare);
    actions->setVisible(can.canPrint || can.canShare);
    connect(print_, &QPushButton::clicked, this, &PdfPreview::print);
    connect(save_, &QPushButton::clicked, this, [this] {
        // While a new build runs or after it failed, bytes_ can still hold the previous document,
        // so saving needs the ready state.
        if (state_ == State::ready) printFacility().share(this, bytes_, printed_.fileName);
    });

    auto* body = new QWidget(this);
    stack_ = new QStackedLayout(body);
    spinner_ = new QWidget(body);
    auto* spinColumn = new QVBoxLayout(spinner_);
    spinColumn->addStretch();
    spinColumn->addWidget(new Spinner(40, spinner_), 0, Qt::AlignHCenter);
    spinColumn->addStretch();
    stack_->addWidget(spinner_);
    buffer_ = new QBuffer(this);
    document_ = new QPdfDocument(this);
    view_ = new QPdfView(body);
    view_->setObjectName(QStringLiteral("pdfView"));
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view_->setDocument(document_);
    stack_->addWidget(view_);
    errorPlace_ = new QWidget(body);
    // The layout belongs to errorPlace_; retext() reaches it through layout().
    new QVBoxLayout(errorPlace_);
    stack_->addWidget(errorPlace_);
    column->addWidget(body, 1);
    retext();
    build();
}

PdfPreview::~PdfPreview() {
    // The view draws its pages on a thread of its own; Qt 6.4 ends that thread with the view but
    // never deletes its QThread, so each preview shown would keep one. Drawing on this thread
    // from here on deletes it.
    if (auto* renderer = view_->findChild<QPdfPageRenderer*>(QString(), Qt::FindDirectChildrenOnly))
        renderer->setRenderMode(QPdfPageRenderer::RenderMode::SingleThreaded);
    // bytes_ is destroyed before QWidget's destructor deletes the child document and buffer, so
    // the document is closed while its data still exists.
    document_->close();
}

// fileName() gives the new name at once, while bytes() keeps the old document until the new build
// delivers.
void PdfPreview::setDocument(Builder builder, const PrintedDocument& document) {
    builder_ = std::move(builder);
    printed_ = document;
    build();
}

void PdfPreview::build() {
    // If setDocument() starts build 2 while build 1 is running, the answer to build 1 finds 1 != 2
    // and is dropped, whichever ends first.
    const int generation = ++generation_;
    state_ = State::building;
    print_->setEnabled(false);
    save_->setEnabled(false);
    stack_->setCurrentWidget(spinner_);
    emit stateChanged();
    QFuture<QByteArray> future;
    try {
        future = builder_();
    } catch (...) {
        // A builder may also throw before it returns a future; that counts as a failed build like
        // any other.
        fail(std::current_exception());
        return;
    }
    QPointer<PdfPreview> self = this;
    whenDone(
        future, this,
        [self, generation](const QByteArray& bytes) {
            if (self && self->generation_ == generation) self->showBytes(bytes);
        },
        [self, generation](std::exception_ptr e) {
            if (self && self->generation_ == generation) self->fail(e);
        });
}

void PdfPreview::showBytes(const QByteArray& bytes) {
    // The order matters: the document lets go of the buffer, the buffer is closed, and only then
    // do the bytes change. QBuffer also ignores setBuffer() while it is open.
    document_->close();
    buffer_->close();
    bytes_ = bytes;
    buffer_->setBuffer(&bytes_);
    buffer_->open(QIODevice::ReadOnly);
    document_->load(buffer_);
    if (document_->status() != QPdfDocument::Status::Ready) {
        fail(std::make_exception_ptr(PrintFailure(TextId::documentUnreadable)));
        return;
    }
    // A roll is narrow: shown at a readable size rather than stretched across the page.
    const bool roll = document_->pagePointSize(0).width() < 300;
    // Set on every load, since one preview can go from a roll to A4: 226.77 points is under 300
    // and gets the fixed zoom, 595.28 fits the width.
    view_->setZoomMode(roll ? QPdfView::ZoomMode::Custom : QPdfView::ZoomMode::FitToWidth);
    if (roll) view_->setZoomFactor(1.6);
    state_ = State::ready;
    // A print of the previous document may still be under way; then setPrinting(false) enables the
    // button when it ends.
    print_->setEnabled(!printing_ && !asking_);
    save_->setEnabled(true);
    stack_->setCurrentWidget(view_);
    emit stateChanged();
}

void PdfPreview::print() {
    if (state_ != State::ready || printing_ || asking_) return;
    // The job starts when the dialog is accepted; the facility tells a failure itself, so the
    // button only waits for the job to go out. While the printers are asked for, before the
    // dialog opens, a second press does nothing.
    asking_ = true;
    print_->setEnabled(false);
    auto* watcher = new QFutureWatcher<void>(this);
    // Both signals are connected before setFuture(), so a future that has already started or
    // finished is noticed too. A cancelled choice finishes without having started, so it is
    // finished that must clear asking_.
    connect(watcher, &QFutureWatcherBase::started, this, [this] { setPrinting(true); });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // Cleared before setPrinting(false), which reads it to decide whether the button comes
        // back.
        asking_ = false;
        setPrinting(false);
        watcher->deleteLater();
    });
    watcher->setFuture(printFacility().print(this, bytes_, printed_));
}

void PdfPreview::setPrinting(bool printing) {
    printing_ = printing;
    print_->setEnabled(!printing && !asking_ && state_ == State::ready);
    printSpinner_->setVisible(printing);
    retext();
}

void PdfPreview::fail(std::exception_ptr why) {
    // State and reason are set before retext(), which makes the error widget only in the failed
    // state.
    state_ = State::failed;
    failure_ = why;
    print_->setEnabled(false);
    save_->setEnabled(false);
    retext();
    stack_->setCurrentWidget(errorPlace_);
    emit stateChanged();
}

void PdfPreview::retext() {
    const S& s = S::of(this);
    print_->setText(printing_ ? s.printingNow() : s.printDocument());
    save_->setText(s.saveCopy());
    if (state_ != State::failed) return;
    // Deleted later, not now: its retry callback runs build(), and a builder that throws at once
    // comes back here while that callback is still running.
    if (error_) error_->deleteLater();
    error_ = new LoadError(s.documentFailedTemplate().replace(QLatin1String("{error}"), printFailureText(s, failure_)), [this] { build(); },
                           errorPlace_);
    error_->setObjectName(QStringLiteral("pdfPreviewError"));
    errorPlace_->layout()->addWidget(error_);
}

void PdfPreview::changeEvent(QEvent* e) {
    // The failure is kept as an exception, so its sentence can be made again in the new language.
    if (e->type() == QEvent::LanguageChange) retext();
    QWidget::changeEvent(e);
}

} // namespace varnoke
