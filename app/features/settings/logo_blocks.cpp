/*
 * Picks, checks and shows the shop's logos. pickLogo chains the file dialog to a pool worker that
 * reads and shrinks the picture. In LogoBlock, setLogos stores the logos, analyse judges them in
 * the background, and rebuild fills every text, preview and warning from the fields alone, so it
 * can run at any time. The buttons only call the given actions, so what the block shows changes
 * only once setLogos brings the new logos.
 */
#include "features/settings/logo_blocks.h"

#include "data/backup/worker.h"
#include "data/db/database.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "widgets/file_pickers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace varnoke {

namespace {

constexpr int kPreviewSide = 120;
constexpr int kAnalysisSide = 200;
const QColor kAmber = QColor::fromRgba(0xFFFFB300);

// Each way of failing here is a LogoException, so the caller has one kind of error to handle. A
// file of exactly 26214400 bytes still passes; one byte more does not.
QByteArray readLogoFile(const QString& path) {
    if (QFileInfo(path).size() > kMaxLogoFileBytes) throw LogoException();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw LogoException();
    // Asks for one byte beyond the limit: a file that grew after the size check shows itself by
    // filling that byte, and memory use stays bounded however large it has become.
    const QByteArray bytes = file.read(kMaxLogoFileBytes + 1);
    if (bytes.size() > kMaxLogoFileBytes) throw LogoException();
    return fitLogo(bytes, logo::kDefaultMaxSide);
}

} // namespace

QFuture<std::optional<QByteArray>> pickLogo(QWidget* context, const QString& title, const QString& label) {
    const std::vector<FileTypeGroup> pictures{{label, {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")}}};
    // The picture is read and made small on a worker.
    return continueOn(context, filePickers().openFile(context, title, pictures), [](const std::optional<QString>& path) {
        // The path is captured by value because the worker may still run after this callback, and
        // the reference it was given, are gone.
        return runOnPool(*QThreadPool::globalInstance(), [path] {
            // A cancelled dialog is an ordinary result, not a failure.
            if (!path) return std::optional<QByteArray>();
            return std::optional<QByteArray>(readLogoFile(*path));
        });
    });
}

std::optional<LogoLook> analyseLogo(const std::optional<QByteArray>& logo) {
    if (!logo) return std::nullopt;
    try {
        // The thermal form and the check are both made from the same small copy, so the warnings
        // speak of the same pixels the preview shows.
        const QByteArray small = fitLogo(*logo, kAnalysisSide);
        return LogoLook{thermalLogo(small), checkLogo(small)};
    } catch (const LogoException&) {
        // An unreadable logo ends like no logo at all: without a look, rebuild gives no warnings.
        return std::nullopt;
    }
}

// Makes the widgets once and without words; the rebuild at the end fills them. The object names
// begin with bwLogo or colourLogo, so the parts of two blocks on one page can be told apart.
LogoBlock::LogoBlock(bool blackAndWhite, Actions actions, QWidget* parent)
    : QWidget(parent), bw_(blackAndWhite), actions_(std::move(actions)) {
    const QString base = bw_ ? QStringLiteral("bwLogo") : QStringLiteral("colourLogo");
    setObjectName(base + QStringLiteral("Block"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    title_ = new QLabel(this);
    title_->setObjectName(base + QStringLiteral("Title"));
    setTextStyle(title_, kolv::TextStyle::titleMedium);
    column->addWidget(title_);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* previewColumn = new QVBoxLayout;
    preview_ = new QLabel(this);
    preview_->setObjectName(base + QStringLiteral("Preview"));
    preview_->setFixedSize(kPreviewSide, kPreviewSide);
    preview_->installEventFilter(this);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setStyleSheet(QStringLiteral("background: white; border: 1px solid %1;").arg(kolv::rule.name()));
    previewColumn->addWidget(preview_);
    caption_ = new QLabel(this);
    caption_->setObjectName(base + QStringLiteral("Caption"));
    setTextStyle(caption_, kolv::TextStyle::bodySmall);
    previewColumn->addWidget(caption_);
    row->addLayout(previewColumn);
    note_ = new QLabel(this);
    note_->setObjectName(base + QStringLiteral("Note"));
    note_->setWordWrap(true);
    setTextStyle(note_, kolv::TextStyle::bodySmall);
    row->addWidget(note_, 1, Qt::AlignTop);
    column->addLayout(row);

    warnings_ = new QVBoxLayout;
    warnings_->setSpacing(8);
    column->addLayout(warnings_);

    auto* buttons = new QHBoxLayout;
    upload_ = new QPushButton(kolvIcon(KolvIcon::upload, kolv::gold, 18), QString(), this);
    upload_->setObjectName(base + QStringLiteral("Upload"));
    setButtonKind(upload_, kolv::ButtonKind::outlined);
    connect(upload_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a block made without this action has a button
        // that does nothing.
        if (actions_.upload) actions_.upload();
    });
    buttons->addWidget(upload_);
    remove_ = new QPushButton(kolvIcon(KolvIcon::remove, kolv::gold, 18), QString(), this);
    remove_->setObjectName(base + QStringLiteral("Remove"));
    setButtonKind(remove_, kolv::ButtonKind::text);
    connect(remove_, &QPushButton::clicked, this, [this] {
        if (actions_.remove) actions_.remove();
    });
    buttons->addWidget(remove_);
    buttons->addStretch();
    column->addLayout(buttons);
    rebuild();
}

// The first call must analyse even when both logos are none: they equal the empty fields, and
// without started_ the block would never become ready. analyse runs before rebuild so that ready_
// is already false and the old logo's thermal form is not shown for the new one.
void LogoBlock::setLogos(const std::optional<QByteArray>& own, const std::optional<QByteArray>& colour) {
    const bool changed = !started_ || own != own_ || colour != colour_;
    own_ = own;
    colour_ = colour;
    if (changed) analyse();
    rebuild();
}

// The block's own logo wins. Without one, the black-and-white block falls back on the colour logo,
// while the colour block has nothing.
std::optional<QByteArray> LogoBlock::effective() const {
    if (own_) return own_;
    if (bw_) return colour_;
    return std::nullopt;
}

// Each run takes the next number. If run 2 starts while run 1 is working, run 1's answer arrives
// with mine at 1 against analysis_ at 2 and is dropped, whichever ends first. look_ keeps the old
// answer meanwhile, so it counts only together with ready_.
void LogoBlock::analyse() {
    started_ = true;
    ready_ = false;
    const int mine = ++analysis_;
    // Taken here as a copy, so the worker never touches the widget's fields.
    const std::optional<QByteArray> logo = effective();
    QPointer<LogoBlock> self = this;
    whenDone(
        QtConcurrent::run([logo] { return analyseLogo(logo); }), this,
        [self, mine](const std::optional<LogoLook>& look) {
            // Only the newest analysis counts.
            if (!self || mine != self->analysis_) return;
            self->look_ = look;
            self->ready_ = true;
            self->rebuild();
        },
        [](std::exception_ptr) {});
}

void LogoBlock::rebuild() {
    const S& s = S::of(this);
    title_->setText(bw_ ? s.bwLogoTitle() : s.colourLogoTitle());
    caption_->setText(bw_ ? s.bwLogoCaption() : s.colourLogoCaption());

    // The preview: the colour logo itself, or the thermal form of the black-and-white one.
    QPixmap picture;
    // Only the colour block can show the broken picture; a thermal form that does not load leaves
    // the empty placeholder.
    bool broken = false;
    // Noted on every rebuild, or eventFilter would find a difference at each paint and redraw
    // without end.
    previewRatio_ = devicePixelRatioF();
    if (!bw_ && own_) {
        broken = !picture.loadFromData(*own_);
    } else if (bw_ && ready_ && look_) {
        picture.loadFromData(look_->thermal);
    }
    if (!picture.isNull()) {
        // At the screen's own pixels: stretched by the screen, a logo's edges smear.
        const qreal ratio = devicePixelRatioF();
        // With a ratio of 1.5 the 112 logical pixels become 168 device pixels; setting the ratio
        // on the pixmap brings it back to 112, which leaves 4 on each side of the 120 wide label.
        const int side = int(std::lround((kPreviewSide - 8) * ratio));
        QPixmap shown = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        shown.setDevicePixelRatio(ratio);
        preview_->setPixmap(shown);
        preview_->setProperty("shows", QStringLiteral("logo"));
    } else if (broken) {
        preview_->setPixmap(kolvIconPixmap(KolvIcon::brokenImage, kolv::error, 40));
        preview_->setProperty("shows", QStringLiteral("broken"));
    } else {
        preview_->setPixmap(kolvIconPixmap(KolvIcon::photo, QColor(0xBD, 0xBD, 0xBD), 40));
        preview_->setProperty("shows", QStringLiteral("empty"));
    }

    // Also decides below that a warning gets no button, since there is no logo of this block's own
    // to darken.
    const bool borrowsColour = bw_ && !own_ && colour_;
    note_->setText(s.noBwLogoNote());
    note_->setVisible(borrowsColour);

    // Taking an item out of the layout leaves its widget a child of the block, so both are
    // removed. deleteLater is needed because a rebuild may come from a click on a button inside
    // one of these boxes.
    while (QLayoutItem* item = warnings_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    auto warn = [&](const QString& name, const QString& text, std::function<void()> fix) {
        auto* box = new QWidget(this);
        box->setObjectName(name);
        box->setAttribute(Qt::WA_StyledBackground);
        // The selector by name keeps the border on the box; without it the labels inside would get
        // one too.
        box->setStyleSheet(QStringLiteral("#%1 { border: 1px solid %2; }").arg(name, kAmber.name()));
        auto* line = new QHBoxLayout(box);
        auto* icon = new QLabel(box);
        icon->setPixmap(kolvIconPixmap(KolvIcon::warning, kAmber, 20));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* label = new QLabel(text, box);
        label->setObjectName(name + QStringLiteral("Text"));
        label->setWordWrap(true);
        line->addWidget(label, 1);
        if (fix) {
            auto* button = new QPushButton(s.makeItDark(), box);
            button->setObjectName(name + QStringLiteral("Fix"));
            setButtonKind(button, kolv::ButtonKind::filled);
            connect(button, &QPushButton::clicked, this, [fix] { fix(); });
            line->addWidget(button, 0, Qt::AlignVCenter);
        }
        warnings_->addWidget(box);
    };
    const QString base = bw_ ? QStringLiteral("bwLogo") : QStringLiteral("colourLogo");
    if (ready_ && look_) {
        if (look_->check.isLight) {
            // A light logo that can be used offers the darkening button, unless the logo is
            // borrowed or makeDark is empty; one that cannot be used gets the words alone.
            if (look_->check.isUsable)
                warn(base + QStringLiteral("Light"), s.logoTooLight(), borrowsColour ? std::function<void()>() : actions_.makeDark);
            else
                warn(base + QStringLiteral("Light"), s.logoCannotFix(), {});
        }
        if (bw_ && look_->check.isTooDark) warn(base + QStringLiteral("TooDark"), s.logoTooDark(), {});
    }

    upload_->setText(own_ ? s.changeLogo() : s.uploadLogo());
    remove_->setText(s.removeLogo());
    remove_->setVisible(own_.has_value());
}

// A paint event serves as the sign that the ratio may have changed. The redraw waits for the event
// loop, since the pixmap should not be replaced in the middle of its own painting, and the event
// itself is passed on.
bool LogoBlock::eventFilter(QObject* watched, QEvent* e) {
    // Moved to a screen of another pixel ratio: drawn again at it.
    if (watched == preview_ && e->type() == QEvent::Paint && previewRatio_ > 0 && devicePixelRatioF() != previewRatio_)
        QTimer::singleShot(0, this, [this] {
            // Several paints can queue several timers; the first one redraws and the others find
            // the ratios equal.
            if (devicePixelRatioF() != previewRatio_) rebuild();
        });
    return QWidget::eventFilter(watched, e);
}

void LogoBlock::changeEvent(QEvent* e) {
    if (e->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(e);
}

} // namespace varnoke
