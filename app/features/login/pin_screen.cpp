/*
 * Asks who is selling and for their PIN, then logs that user in. Two subscriptions bring the users
 * and the shop name and call rebuild(), which replaces the content with a spinner, an error, the
 * name picker or the PIN pad, as the members tell. Clicks and keys meet in choose(), tap() and
 * back(), which change chosen_, pin_ and error_; updatePad() shows the last two without a rebuild.
 * The fourth digit starts the check, whose answer either sets currentUserIdProvider or reports a
 * wrong try to the pin guard, and the ticker counts down the guard's wait.
 */
#include "features/login/pin_screen.h"

#include "data/backup/crypto.h"
#include "data/db_errors.h"
#include "l10n/strings.h"
#include "theme/varnoke_theme.h"
#include "widgets/shared_controls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QFontMetrics>
#include <QTextLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnoke {

const FutureProvider<std::vector<User>> activeUsersProvider(
    "activeUsersProvider", [](Ref& ref) { return ref.watch(userRepoProvider)->listActive(); }, true);

namespace {

// Four round dots; the first n filled.
class PinDots : public QWidget {
public:
    explicit PinDots(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("pinDots"));
        setFixedSize(4 * 18 + 3 * 16, 22);
    }
    void setFilled(int n) {
        filled_ = n;
        setProperty("filled", n);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 4; ++i) {
            // The step of 34 is a dot's 18 plus the gap of 16 from the fixed size above, so the
            // circles start at x 2, 36, 70 and 104.
            const QRectF r(i * 34 + 2, 2, 16, 16);
            p.setPen(QPen(i < filled_ ? kolv::gold : kolv::quiet, 2));
            p.setBrush(i < filled_ ? QBrush(kolv::gold) : Qt::NoBrush);
            p.drawEllipse(r);
        }
    }

private:
    int filled_ = 0;
};

QPushButton* padKey(const QString& label, QWidget* parent) {
    auto* b = new QPushButton(label, parent);
    // A clicked key must not take the focus, as the screen itself handles the typed keys.
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumHeight(60);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(kolvFont(24, 600));
    b->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: 600;"));
    return b;
}

} // namespace

PinScreen::PinScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pinScreen"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("pin keys"));
    scope_ = ProviderScope::of(parent);
    ticker_.setInterval(1000);
    // Once a second the guard is asked again how long tickerUser_ must wait, so the count comes
    // from the guard and not from the number of ticks. At zero the message goes and the ticker
    // stops itself.
    connect(&ticker_, &QTimer::timeout, this, [this] {
        if (!scope_) return;
        const int left = scope_->read(pinGuardProvider)->secondsLeft(tickerUser_);
        if (left > 0) error_ = S::of(this).tooManyTries(left);
        else {
            error_.reset();
            ticker_.stop();
        }
        updatePad();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    if (scope_) {
        usersSub_ = scope_->listenNow(activeUsersProvider, [this](const AsyncValue<std::vector<User>>& v) {
            usersState_ = v;
            // While the list is loading again or has failed, users_ keeps the last one read; what
            // is shown then depends on usersState_.
            if (v.hasValue()) users_ = v.value();
            rebuild();
        });
        settingsSub_ = scope_->listenNow(settingsStreamProvider, [this](const AsyncValue<Setting>& v) {
            const std::optional<QString> name = v.hasValue() ? std::optional<QString>(v.value().shopName) : std::nullopt;
            if (name != shopName_) {
                shopName_ = name;
                rebuild();
            }
        });
    }
}

PinScreen::~PinScreen() { ticker_.stop(); }

// No user means the name picker is shown. With one active user that user is asked straight away;
// with two or more, one must be chosen first.
std::optional<User> PinScreen::askedUser() const {
    if (chosen_) return chosen_;
    if (users_.size() == 1) return users_.front();
    return std::nullopt;
}

namespace {

// Breaks the name into at most two lines of the given width in pixels. If text is left over after
// the second line, everything from that line's start is joined and cut with an ellipsis: a name
// needing three lines keeps its first line, and the second shows as much of the rest as fits.
QString shopNameLines(const QString& name, const QFont& font, int width) {
    constexpr int kLines = 2;
    const QFontMetrics fm(font);
    QTextLayout layout(name, font);
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < kLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const int end = line.textStart() + line.textLength();
        if (lines.size() == kLines - 1 && end < name.size()) {
            lines << fm.elidedText(name.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << name.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join(u'\n');
}

} // namespace

void PinScreen::rebuild() {
    // The focus is looked up before the old content is hidden, as hiding can move it elsewhere.
    const bool hadFocus = hasFocus() || (content_ && content_->isAncestorOf(focusWidget()));
    if (content_) {
        content_->hide();
        // The call may come from the click of a button inside this very content, by way of
        // choose(), so the content is not deleted on the spot.
        deleteSoon(content_);
    }
    // Both point into the old content. They stay null unless the PIN pad is built again, and
    // updatePad() checks for that.
    dots_ = nullptr;
    errorLabel_ = nullptr;
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("pinContent"));
    content_->setMaximumWidth(360);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const S& s = S::of(this);
    if (usersState_.hasError()) {
        auto* failed = new QLabel(s.couldNotLoadStaff(failureText(this, usersState_.error())), content_);
        failed->setObjectName(QStringLiteral("staffError"));
        failed->setWordWrap(true);
        failed->setAlignment(Qt::AlignCenter);
        column->addWidget(failed);
    } else if (!usersState_.hasValue()) {
        column->addWidget(new Spinner(36, content_), 0, Qt::AlignHCenter);
    } else {
        column->addWidget(new VarnokeWordmark(32, content_), 0, Qt::AlignHCenter);
        if (shopName_) {
            auto* shop = new QLabel(content_);
            shop->setObjectName(QStringLiteral("pinShopName"));
            shop->setTextFormat(Qt::PlainText);
            shop->setAlignment(Qt::AlignCenter);
            setTextStyle(shop, kolv::TextStyle::bodyMedium);
            shop->setStyleSheet(QStringLiteral("color: #9E9E9A;"));
            // A long name wraps inside the column (a word too long for it is broken); past two
            // lines it is cut at its end, never at both.
            shop->ensurePolished();
            // The font is read after polishing, so the style sheet and text style are in it when
            // the width is measured. The width leaves out the 16 pixel margins on both sides and
            // stays between 120 and 360: a screen 300 wide gives 268, one 500 wide gives 360.
            const QString shown = shopNameLines(*shopName_, shop->font(), std::min(360, std::max(120, width() - 32)));
            shop->setText(shown);
            if (shown != *shopName_) shop->setToolTip(*shopName_);
            column->addWidget(shop);
        }
        column->addSpacing(12);
        if (const auto user = askedUser()) buildPinPad(column, *user);
        else buildNamePicker(column);
    }
    // Deleting the taken items frees the stretches and the old content's layout item, not the
    // content widget itself. The cast relies on the constructor having set a QVBoxLayout.
    auto* outer = static_cast<QVBoxLayout*>(layout());
    while (outer->count() > 0) delete outer->takeAt(0);
    outer->addStretch(1);
    outer->addWidget(content_, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    content_->setMinimumWidth(std::min(360, std::max(0, width() - 32)));
    content_->show();
    if (hadFocus || isVisible()) setFocus();
}

void PinScreen::buildNamePicker(QVBoxLayout* column) {
    const S& s = S::of(this);
    auto* title = new QLabel(s.whoIsSelling(), content_);
    title->setObjectName(QStringLiteral("whoIsSelling"));
    title->setAlignment(Qt::AlignCenter);
    setTextStyle(title, kolv::TextStyle::titleLarge);
    column->addWidget(title);
    for (size_t i = 0; i < users_.size(); ++i) {
        const User user = users_[i];
        auto* b = new QPushButton(content_);
        b->setObjectName(QStringLiteral("userButton%1").arg(user.id));
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(52);
        auto* row = new QHBoxLayout(b);
        row->setContentsMargins(16, 0, 16, 0);
        // The keyboard picks a user by a single digit, so the first nine get a number and later
        // ones can be chosen by clicking.
        auto* number = new QLabel(i < 9 ? QString::number(i + 1) : QString(), b);
        number->setObjectName(QStringLiteral("userNumber"));
        number->setFixedWidth(24);
        number->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(kolv::gold.name()));
        // The labels lie on top of the button, so they let the mouse through for the click to
        // reach it.
        number->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* name = new QLabel(b);
        name->setObjectName(QStringLiteral("userName"));
        name->setAlignment(Qt::AlignCenter);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        name->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
        name->setText(name->fontMetrics().elidedText(user.name, Qt::ElideRight, 260));
        name->setToolTip(user.name);
        b->setAccessibleName(user.name);
        row->addWidget(number);
        row->addWidget(name, 1);
        // This balances the 24 pixels of the number on the left, which keeps the name centred in
        // the button.
        row->addSpacing(24);
        connect(b, &QPushButton::clicked, this, [this, user] { choose(user); });
        column->addWidget(b);
    }
    auto* hint = new QLabel(s.pressTheirNumber(), content_);
    hint->setAlignment(Qt::AlignCenter);
    setTextStyle(hint, kolv::TextStyle::bodySmall);
    column->addWidget(hint);
}

void PinScreen::buildPinPad(QVBoxLayout* column, const User& user) {
    const S& s = S::of(this);
    auto* hello = new QLabel(s.hello(user.name), content_);
    hello->setObjectName(QStringLiteral("pinHello"));
    hello->setAlignment(Qt::AlignCenter);
    setTextStyle(hello, kolv::TextStyle::titleLarge);
    column->addWidget(hello);
    auto* type = new QLabel(s.typeYourPin(), content_);
    type->setAlignment(Qt::AlignCenter);
    setTextStyle(type, kolv::TextStyle::bodyLarge);
    column->addWidget(type);
    auto* keyboard = new QLabel(s.typeOnKeyboardToo(), content_);
    keyboard->setAlignment(Qt::AlignCenter);
    setTextStyle(keyboard, kolv::TextStyle::bodySmall);
    column->addWidget(keyboard);
    auto* dots = new PinDots(content_);
    dots_ = dots;
    column->addWidget(dots, 0, Qt::AlignHCenter);
    errorLabel_ = new QLabel(content_);
    errorLabel_->setObjectName(QStringLiteral("pinError"));
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    errorLabel_->setMinimumHeight(36);
    errorLabel_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(kolv::error.name()));
    column->addWidget(errorLabel_);
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    const QStringList order = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                               QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                               QStringLiteral("9")};
    // Row and column follow from the index: "6" has index 5, so it lands in row 1, column 2.
    for (int i = 0; i < 9; ++i) {
        auto* k = padKey(order[i], content_);
        k->setObjectName(QStringLiteral("pinKey") + order[i]);
        connect(k, &QPushButton::clicked, this, [this, user, d = order[i]] { tap(user, d); });
        grid->addWidget(k, i / 3, i % 3);
    }
    auto* zero = padKey(QStringLiteral("0"), content_);
    zero->setObjectName(QStringLiteral("pinKey0"));
    connect(zero, &QPushButton::clicked, this, [this, user] { tap(user, QStringLiteral("0")); });
    grid->addWidget(zero, 3, 1);
    auto* erase = padKey(QString(QChar(0x232B)), content_);
    erase->setObjectName(QStringLiteral("pinBack"));
    erase->setAccessibleName(s.deleteLastNumber());
    connect(erase, &QPushButton::clicked, this, [this] { back(); });
    grid->addWidget(erase, 3, 2);
    column->addLayout(grid);
    // With a single user askedUser() would return the same one again, so there is nobody to switch
    // to.
    if (users_.size() > 1) {
        auto* notYou = new QPushButton(s.notYou(), content_);
        notYou->setObjectName(QStringLiteral("notYou"));
        notYou->setFocusPolicy(Qt::NoFocus);
        setButtonKind(notYou, kolv::ButtonKind::text);
        connect(notYou, &QPushButton::clicked, this, [this] { choose(std::nullopt); });
        column->addWidget(notYou, 0, Qt::AlignHCenter);
    }
    // The typed digits and the message live in members and outlast a rebuild, so the new dots and
    // label are filled from them here.
    updatePad();
}

void PinScreen::updatePad() {
    if (dots_) static_cast<PinDots*>(dots_)->setFilled(int(pin_.size()));
    if (errorLabel_) errorLabel_->setText(error_.value_or(QString()));
}

void PinScreen::choose(const std::optional<User>& user) {
    // The wait shown belongs to the user who was asked; another user starts clear.
    ticker_.stop();
    chosen_ = user;
    // Digits typed for one user must not count towards another user's PIN.
    pin_.clear();
    error_.reset();
    rebuild();
}

void PinScreen::tap(const User& user, const QString& digit) {
    // Digits are ignored while a check is under way or four are already typed. During a wait the
    // digit is dropped as well, and the message with the seconds left is shown instead.
    if (busy_ || pin_.size() >= 4 || !scope_) return;
    auto guard = scope_->read(pinGuardProvider);
    if (const int left = guard->secondsLeft(user.id); left > 0) {
        error_ = S::of(this).tooManyTries(left);
        startTicker(user.id);
        updatePad();
        return;
    }
    pin_ += digit;
    error_.reset();
    updatePad();
    // The first three digits end here; the fourth goes on to the check, and busy_ holds off
    // further digits until the answer or a failure resets it.
    if (pin_.size() < 4) return;
    busy_ = true;
    // The id is copied because user may refer to a value held by a key's click handler or by
    // keyPressEvent, which can be gone when the answer arrives.
    const qint64 id = user.id;
    whenDone(
        scope_->read(userRepoProvider)->verifyPin(id, pin_), this,
        [this, id, guard](const std::optional<User>& right) {
            busy_ = false;
            // The typed PIN is wiped once checked, right or wrong.
            crypto::wipe(pin_);
            if (right) {
                guard->right(id);
                scope_->set(currentUserIdProvider, std::optional<qint64>(right->id));
                return;
            }
            // The wrong try is reported before the wait is asked for, so a wait that this very try
            // brings on is shown at once.
            guard->wrong(id);
            const int left = guard->secondsLeft(id);
            error_ = left > 0 ? S::of(this).tooManyTries(left) : S::of(this).wrongPin();
            if (left > 0) startTicker(id);
            updatePad();
        },
        [this](std::exception_ptr e) {
            // The check could not be made (database busy or unreadable): not a wrong try.
            busy_ = false;
            crypto::wipe(pin_);
            error_ = failureText(this, e);
            updatePad();
        });
}

void PinScreen::back() {
    // With nothing typed the message stays, so the erase key does not clear a wait or an error
    // that is still being shown.
    if (pin_.isEmpty()) return;
    pin_.chop(1);
    error_.reset();
    updatePad();
}

void PinScreen::startTicker(qint64 userId) {
    ticker_.stop();
    tickerUser_ = userId;
    ticker_.start();
}

// The key code is tried first: Qt's codes for 0 to 9 follow one another, so Key_7 gives '0' + 7,
// which is "7". The text is the fallback for layouts where a key types a digit under another code.
// Just the ASCII digits count; other input gives none.
std::optional<QString> PinScreen::digitOf(const QKeyEvent& event) {
    const int k = event.key();
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return QString(QChar('0' + (k - Qt::Key_0)));
    const QString t = event.text();
    if (t.size() == 1 && t[0] >= QLatin1Char('0') && t[0] <= QLatin1Char('9')) return t;
    return std::nullopt;
}

void PinScreen::keyPressEvent(QKeyEvent* e) {
    const auto digit = digitOf(*e);
    const auto user = askedUser();
    if (!usersState_.hasValue()) return QWidget::keyPressEvent(e);
    if (!user) {
        if (digit && *digit != QLatin1String("0")) {
            // The numbers shown start at 1 and the list at 0, so "3" picks users_[2]. Zero, or a
            // number beyond the list, goes on to the base class.
            const int n = digit->toInt();
            if (n <= int(users_.size())) {
                choose(users_[n - 1]);
                return e->accept();
            }
        }
        return QWidget::keyPressEvent(e);
    }
    if (digit) {
        tap(*user, *digit);
        return e->accept();
    }
    switch (e->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        back();
        return e->accept();
    case Qt::Key_Escape:
        // Escape drops the typed digits but leaves the message. The key is accepted even with
        // nothing typed, so it does not go on to a parent widget.
        if (!pin_.isEmpty()) {
            pin_.clear();
            updatePad();
        }
        return e->accept();
    default:
        QWidget::keyPressEvent(e);
    }
}

void PinScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    setFocus();
}

void PinScreen::changeEvent(QEvent* e) {
    // The words are set while the content is being built, so a new language needs a full rebuild;
    // the chosen user and the typed digits are kept.
    if (e->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(e);
}

} // namespace varnoke
