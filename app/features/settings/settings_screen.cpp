/*
 * Shows the owner's settings page and keeps it in step with the one stored settings row. The
 * constructor lays out the frame only; once the page has a parent it finds its scope and
 * subscribes, and the first row that reaches onSettings() builds the form and fills it. Later rows
 * refresh the controls that mirror stored values through showStored(), while typed text stays as
 * it is. What is typed is compared with saved_ to decide whether the lower Save bar shows and
 * whether leave() asks first. Writes return through whenDone(), and a failed direct write puts the
 * controls back to row_.
 */
#include "features/settings/settings_screen.h"

#include "domain/text_cut.h"

#include "app_version.h"
#include "data/db_errors.h"
#include "domain/phone.h"
#include "features/bring_your_data.h"
#include "features/settings/logo_blocks.h"
#include "features/settings/sample_bill_preview.h"
#include "features/settings/staff_section.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_theme.h"
#include "kolv_ui/kolv_widgets.h"
#include "l10n/strings.h"
#include "theme/varnoke_theme.h"
#include "widgets/busy_button.h"
#include "widgets/form_field.h"
#include "widgets/page_stack.h"
#include "widgets/phone_field.h"
#include "widgets/shared_controls.h"
#include "widgets/snack_bar.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

#include <QtConcurrent/QtConcurrentRun>

#include <map>
#include <utility>

namespace varnoke {

namespace {

constexpr int kColumnWidth = 848;
constexpr int kBillNoteMax = 600;
constexpr int kSampleBesideWidth = 640;
// Minutes until the lock, where 0 is shown as "never" by retext(). The drop-down is filled in this
// order, so an index here is also an index there. showStored() passes the length 4 for this list
// and the next one, so a changed list needs that number changed too.
const int kLockChoices[] = {1, 5, 15, 0};
const int kQuotationChoices[] = {7, 14, 30, 60};

// A static inside a function is made at its first use, so a part of the program may register its
// section at any moment, even during static initialisation.
std::map<SettingsScreen::Hosted, SettingsScreen::HostedFactory>& hosted() {
    static std::map<SettingsScreen::Hosted, SettingsScreen::HostedFactory> m;
    return m;
}
std::function<void(ProviderScope&)>& afterLanguageChange() {
    static std::function<void(ProviderScope&)> f;
    return f;
}

// The place of a section from elsewhere: what its part gives, else an empty stand-in.
QWidget* hostedSection(SettingsScreen::Hosted which, const QString& name, QWidget* parent) {
    auto it = hosted().find(which);
    QWidget* w = it != hosted().end() && it->second ? it->second(parent) : new QWidget(parent);
    if (w->objectName().isEmpty()) w->setObjectName(name);
    return w;
}

QLabel* small(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    setTextStyle(l, kolv::TextStyle::bodySmall);
    return l;
}

QLabel* heading(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    setTextStyle(l, kolv::TextStyle::titleMedium);
    return l;
}

// A switch or check box with its line of help beneath.
QCheckBox* toggle(QWidget* parent, QVBoxLayout* column, const QString& name, QLabel*& help) {
    // The box is made without text, and retext() supplies it. The help line is handed back through
    // the reference for the same reason, and is indented by the box's width plus 8 so that it
    // stands under the label and not under the tick.
    auto* box = new KolvTickBox(QString(), parent);
    box->setObjectName(name);
    column->addWidget(box);
    help = small(parent, name + QStringLiteral("Help"));
    help->setContentsMargins(KolvTickBox::boxSize + 8, 0, 0, 0);
    column->addWidget(help);
    return box;
}

// Finds the drop-down index for a stored value. Among the quotation choices 30 gives index 2,
// while 45 is not offered, so the fallback 14 is looked up and gives index 1. If the fallback is
// absent too, the first entry is taken. This changes only what is shown: the stored value stays
// until the owner picks something.
int choiceIndex(const int* choices, int count, int value, int fallback) {
    for (int i = 0; i < count; ++i)
        if (choices[i] == value) return i;
    for (int i = 0; i < count; ++i)
        if (choices[i] == fallback) return i;
    return 0;
}

} // namespace

// A later call for the same place replaces the earlier factory. The factories are read while the
// form is being built, so a page that already has its form does not change.
void SettingsScreen::setHostedSection(Hosted which, HostedFactory factory) { hosted()[which] = std::move(factory); }
void SettingsScreen::setAfterLanguageChange(std::function<void(ProviderScope&)> f) { afterLanguageChange() = std::move(f); }

SettingsScreen::SettingsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsScreen"));
    // The member has no initialiser in the class, and both changeEvent() and repo() test it for
    // null.
    scope_ = nullptr;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("settingsBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#settingsBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(kolv::chrome.name(), kolv::rule.name()));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    back_ = new QPushButton(kolvIcon(KolvIcon::arrowBack, kolv::text, 22), QString(), bar);
    back_->setObjectName(QStringLiteral("settingsBack"));
    setButtonKind(back_, kolv::ButtonKind::text);
    connect(back_, &QPushButton::clicked, this, [this] { leave(); });
    barRow->addWidget(back_);
    title_ = new QLabel(bar);
    title_->setObjectName(QStringLiteral("settingsTitle"));
    setTextStyle(title_, kolv::TextStyle::titleLarge);
    barRow->addWidget(title_, 1);
    layout->addWidget(bar);

    // The spinner, the failure text and the scroll area share the room below the title bar. The
    // page starts on the spinner, and onSettings() and buildForm() switch between them.
    loading_ = new QWidget(this);
    auto* loadingColumn = new QVBoxLayout(loading_);
    loadingColumn->addStretch();
    loadingColumn->addWidget(new Spinner(40, loading_), 0, Qt::AlignHCenter);
    loadingColumn->addStretch();
    layout->addWidget(loading_, 1);
    failure_ = new QLabel(this);
    failure_->setObjectName(QStringLiteral("settingsLoadError"));
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    failure_->hide();
    layout->addWidget(failure_, 1);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("settingsScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->hide();
    layout->addWidget(scroll_, 1);

    // While there are unsaved edits and the form's Save is scrolled away (it stands below the bill
    // looks, far under the shop's details), a Save stays in view at the bottom.
    saveBar_ = new QWidget(this);
    saveBar_->setObjectName(QStringLiteral("settingsSaveBar"));
    saveBar_->setAttribute(Qt::WA_StyledBackground);
    saveBar_->setStyleSheet(QStringLiteral("#settingsSaveBar { background: %1; border-top: 1px solid %2; }")
                                .arg(kolv::chrome.name(), kolv::rule.name()));
    auto* saveBarRow = new QHBoxLayout(saveBar_);
    saveBarRow->setContentsMargins(16, 8, 16, 8);
    auto* saveBarColumn = new QWidget(saveBar_);
    saveBarColumn->setMaximumWidth(kColumnWidth);
    auto* saveBarInner = new QHBoxLayout(saveBarColumn);
    saveBarInner->setContentsMargins(0, 0, 0, 0);
    saveBarButton_ = new QPushButton(saveBarColumn);
    saveBarButton_->setObjectName(QStringLiteral("settingsSaveBarButton"));
    saveBarButton_->setMinimumHeight(44);
    setButtonKind(saveBarButton_, kolv::ButtonKind::filled);
    connect(saveBarButton_, &QPushButton::clicked, this, [this] { save(); });
    saveBarInner->addWidget(saveBarButton_);
    saveBarInner->addStretch();
    // The column takes the width first, up to its maximum, and the stretches on both sides centre
    // it, just as in the form above.
    saveBarRow->addStretch();
    saveBarRow->addWidget(saveBarColumn, 100);
    saveBarRow->addStretch();
    saveBar_->hide();
    layout->addWidget(saveBar_);
    // Save can move in or out of view without any scrolling, for instance when the window or the
    // form changes height, so the range is watched as well as the value.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateSaveBar(); });
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateSaveBar(); });
    // No form exists yet, so this sets the title alone.
    retext();
}

// Decides whether the lower Save bar shows. It may run before there is a form, since resizing and
// the scroll bar lead here too; then save_ is null and hasUnsavedEdits() is false, so the bar
// stays hidden.
void SettingsScreen::updateSaveBar() {
    if (!saveBar_) return;
    bool formSaveInView = false;
    if (save_ && scroll_->widget()) {
        // The whole button must lie inside the viewport. In a viewport 600 high, a Save 44 high
        // starting at 570 reaches down to 613, so it counts as out of view and the bar appears.
        const QRect inViewport(save_->mapTo(scroll_->viewport(), QPoint(0, 0)), save_->size());
        formSaveInView = scroll_->viewport()->rect().contains(inViewport);
    }
    // Its column stands where the form's does, which the scroll bar narrows.
    const QScrollBar* bar = scroll_->verticalScrollBar();
    // With a visible scroll bar 14 wide, the right margin becomes 30 instead of 16, which keeps
    // the two Save buttons in line.
    saveBar_->layout()->setContentsMargins(16, 8, 16 + (bar->isVisible() ? bar->width() : 0), 8);
    saveBar_->setVisible(hasUnsavedEdits() && !formSaveInView);
    saveBarButton_->setEnabled(!busy_);
}

// Null until the page has found its scope, so callers test the result before they write.
std::shared_ptr<SettingsRepo> SettingsScreen::repo() const { return scope_ ? scope_->read(settingsRepoProvider) : nullptr; }

void SettingsScreen::changeEvent(QEvent* e) {
    // The scope is looked for when the page is put under a parent. Once it is found, the test on
    // scope_ keeps a later move from subscribing a second time.
    if (e->type() == QEvent::ParentChange && !scope_) {
        scope_ = ProviderScope::of(this);
        if (scope_)
            settingsSub_ =
                scope_->listenNow(settingsStreamProvider, [this](const AsyncValue<Setting>& row) { onSettings(row); });
    }
    if (e->type() == QEvent::LanguageChange || e->type() == QEvent::ParentChange) retext();
    QWidget::changeEvent(e);
}

// Takes each state of the settings stream. Loading and failure are shown only while there is no
// form; once it stands, a later error does not replace it with the failure text, and the owner
// keeps what was typed.
void SettingsScreen::onSettings(const AsyncValue<Setting>& row) {
    loading_->setVisible(row.isLoading() && !form_);
    if (row.hasError() && !form_) {
        failure_->setText(S::of(this).couldNotLoadSettings(failureText(this, row.error())));
        failure_->show();
        return;
    }
    if (!row.hasValue()) return;
    failure_->hide();
    // row_ must be set before buildForm(), which reads the languages from it. After that the order
    // is fill() for the draft, once only, then showStored() for the stored controls, then the
    // sample, which draws on both.
    row_ = row.value();
    if (!form_) buildForm();
    if (!filled_) fill(*row_);
    showStored(*row_);
    updateSample();
    retext();
}

// Builds the controls from top to bottom, without their texts. The order is more than looks:
// buildPaperChoice() makes the sample bill from the shop's fields and the bill note, so those must
// exist by then.
void SettingsScreen::buildForm() {
    form_ = new QWidget;
    form_->setObjectName(QStringLiteral("settingsForm"));
    auto* outer = new QHBoxLayout(form_);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* inner = new QWidget(form_);
    inner->setMaximumWidth(kColumnWidth);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    outer->addStretch();
    outer->addWidget(inner, 100);
    outer->addStretch();
    // The form was made without a parent; the scroll area takes ownership of it here.
    scroll_->setWidget(form_);
    scroll_->show();
    loading_->hide();

    helpPlace_ = new QVBoxLayout;
    column->addLayout(helpPlace_);
    buildLanguageChoices(inner, column);
    buildShopFields(inner, column);
    buildLogoBlocks(inner, column);
    buildBillNote(inner, column);
    buildPaperChoice(inner, column);
    buildSaveButton(inner, column);
    buildSwitches(inner, column);
    buildLockAndQuotationChoices(inner, column);
    buildDataSections(inner, column);
    buildFooter(inner, column);
    // A drop-down writes at once, so the wheel passing over one scrolls the page instead.
    for (QComboBox* combo : {appLanguage_->combo(), billLanguage_->combo(), lockAfter_, quotationDays_})
        combo->installEventFilter(this);
    // The sample bill follows every change of the form as it is typed.
    for (QLineEdit* edit : {shopName_->edit(), address_->edit(), phone_->edit()})
        connect(edit, &QLineEdit::textChanged, this, [this] { updateSample(); });
    connect(billNote_, &QPlainTextEdit::textChanged, this, [this] { updateSample(); });
    placeSample();
}

// The program's and the bills' languages.
void SettingsScreen::buildLanguageChoices(QWidget* inner, QVBoxLayout* column) {
    appLanguage_ = new LanguageDropdown(QString(), QString(), row_->appLanguage,
                                        [this](const QString& code) { setAppLanguage(code); }, inner);
    appLanguage_->setObjectName(QStringLiteral("appLanguageDropdown"));
    column->addWidget(appLanguage_);
    // updating_ is true while showStored() sets the controls, so a value that came from the stored
    // row is not written back to it.
    billLanguage_ = new LanguageDropdown(QString(), QString(), row_->billLanguage, [this](const QString& code) {
        if (!updating_ && repo()) writeNow(repo()->setBillLanguage(code));
    }, inner);
    billLanguage_->setObjectName(QStringLiteral("billLanguageDropdown"));
    column->addWidget(billLanguage_);
}

// The shop's name, address and phone, with the note on the phone's country.
void SettingsScreen::buildShopFields(QWidget* inner, QVBoxLayout* column) {
    shopName_ = new FormField(QStringLiteral("settingsShopName"), inner);
    column->addWidget(shopName_);
    address_ = new FormField(QStringLiteral("settingsAddress"), inner);
    column->addWidget(address_);
    phone_ = new PhoneField(QStringLiteral("settingsPhone"), inner);
    // A change of country alters how the typed number is normalised, so the sample is drawn
    // afresh. It also counts as an unsaved edit, as country_ is part of the draft.
    phone_->setOnCountryChanged([this](const QString& iso) {
        country_ = iso;
        updateSample();
    });
    column->addWidget(phone_);
    countryNote_ = small(inner, QStringLiteral("settingsCountryNote"));
    column->addWidget(countryNote_);
}

// The two logos and their switches.
void SettingsScreen::buildLogoBlocks(QWidget* inner, QVBoxLayout* column) {
    logoTitle_ = heading(inner, QStringLiteral("shopLogoTitle"));
    column->addWidget(logoTitle_);
    logoHint_ = small(inner, QStringLiteral("shopLogoHint"));
    column->addWidget(logoHint_);
    colourLogo_ = new LogoBlock(false, {[this] { upload(false); }, [this] { removeLogo(false); }, [this] { makeDark(false); }}, inner);
    column->addWidget(colourLogo_);
    bwLogo_ = new LogoBlock(true, {[this] { upload(true); }, [this] { removeLogo(true); }, [this] { makeDark(true); }}, inner);
    column->addWidget(bwLogo_);
    rollLogoColour_ = toggle(inner, column, QStringLiteral("rollLogoColour"), rollLogoColourHelp_);
    // toggled is also emitted when showStored() calls setChecked(), not just on a click. Without
    // the test of updating_, a row arriving with a different value would set off a write of its
    // own.
    connect(rollLogoColour_, &QCheckBox::toggled, this, [this](bool on) {
        if (!updating_ && repo()) writeNow(repo()->setRollLogoColour(on));
    });
    a4Stamp_ = toggle(inner, column, QStringLiteral("a4Stamp"), a4StampHelp_);
    connect(a4Stamp_, &QCheckBox::toggled, this, [this](bool on) {
        if (!updating_ && repo()) writeNow(repo()->setA4Stamp(on));
    });
}

// The note printed under every bill, with its count of letters.
void SettingsScreen::buildBillNote(QWidget* inner, QVBoxLayout* column) {
    billNoteLabel_ = new QLabel(inner);
    setTextStyle(billNoteLabel_, kolv::TextStyle::labelLarge);
    column->addWidget(billNoteLabel_);
    billNote_ = new QPlainTextEdit(inner);
    billNote_->setObjectName(QStringLiteral("settingsBillNote"));
    // Three to six lines of text in the field's own font, with 24 pixels for the frame and
    // margins.
    const int line = billNote_->fontMetrics().lineSpacing();
    billNote_->setMinimumHeight(line * 3 + 24);
    billNote_->setMaximumHeight(line * 6 + 24);
    column->addWidget(billNote_);
    billNoteCounter_ = small(inner, QStringLiteral("settingsBillNoteCounter"));
    billNoteCounter_->setAlignment(Qt::AlignRight);
    column->addWidget(billNoteCounter_);
    // Keeps the note within kBillNoteMax and shows the count. The length is QString's, in UTF-16
    // units, so a character outside the basic plane counts as two.
    connect(billNote_, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = billNote_->toPlainText();
        if (text.size() > kBillNoteMax) {
            // setPlainText() emits textChanged again, so this function runs a second time inside
            // itself. After 605 units are pasted, the inner run sees the cut text, at most 600
            // units, and sets the counter; the outer run then only has to return. The cut must
            // never leave more than the limit, or the calls would not end.
            billNote_->setPlainText(cutToUnits(text, kBillNoteMax));
            // setPlainText() puts the cursor at the start; someone typing at the limit expects it
            // at the end.
            billNote_->moveCursor(QTextCursor::End);
            return;
        }
        billNoteCounter_->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kBillNoteMax));
    });
}

// The paper the bills go to, beside the sample bill.
void SettingsScreen::buildPaperChoice(QWidget* inner, QVBoxLayout* column) {
    paperRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
    auto* paperColumn = new QVBoxLayout;
    paperLabel_ = new QLabel(inner);
    setTextStyle(paperLabel_, kolv::TextStyle::labelLarge);
    paperColumn->addWidget(paperLabel_);
    paperRoll_ = new QRadioButton(inner);
    paperRoll_->setObjectName(QStringLiteral("paper80mm"));
    paperA4_ = new QRadioButton(inner);
    paperA4_->setObjectName(QStringLiteral("paperA4"));
    // The group makes the two buttons exclude each other whatever layout they stand in.
    auto* paperGroup = new QButtonGroup(inner);
    paperGroup->addButton(paperRoll_);
    paperGroup->addButton(paperA4_);
    paperColumn->addWidget(paperRoll_);
    paperColumn->addWidget(paperA4_);
    paperColumn->addStretch();
    // clicked comes from the owner alone, unlike toggled, so setting the buttons in fill() does
    // not pass through here. The choice goes into paperSize_ and waits for Save.
    connect(paperRoll_, &QRadioButton::clicked, this, [this] {
        paperSize_ = QStringLiteral("80mm");
        updateSample();
    });
    connect(paperA4_, &QRadioButton::clicked, this, [this] {
        paperSize_ = QStringLiteral("a4");
        updateSample();
    });
    paperRow_->addLayout(paperColumn);
    sample_ = new SampleBillPreview(sampleSettings(), inner);
    paperRow_->addWidget(sample_, 1, Qt::AlignTop | Qt::AlignLeft);
    column->addLayout(paperRow_);
}

// Save, for what is typed above it.
void SettingsScreen::buildSaveButton(QWidget* inner, QVBoxLayout* column) {
    save_ = new QPushButton(inner);
    save_->setObjectName(QStringLiteral("settingsSave"));
    save_->setMinimumHeight(44);
    setButtonKind(save_, kolv::ButtonKind::filled);
    // The spinner sits in a layout inside the button. While a save runs, retext() blanks the
    // button's text so that the two do not overlap.
    auto* saveRow = new QHBoxLayout(save_);
    saveRow->setContentsMargins(0, 0, 0, 0);
    saveSpinner_ = new Spinner(18, save_);
    saveSpinner_->hide();
    saveRow->addWidget(saveSpinner_, 0, Qt::AlignCenter);
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(save_, 0, Qt::AlignLeft);
}

// Jobs and help tips, written at once.
void SettingsScreen::buildSwitches(QWidget* inner, QVBoxLayout* column) {
    jobsOn_ = toggle(inner, column, QStringLiteral("jobsOnSwitch"), jobsHelp_);
    connect(jobsOn_, &QCheckBox::toggled, this, [this](bool on) {
        if (!updating_ && repo()) writeNow(repo()->setJobsOn(on));
    });
    helpTips_ = toggle(inner, column, QStringLiteral("helpTipsSwitch"), helpTipsHelp_);
    connect(helpTips_, &QCheckBox::toggled, this, [this](bool on) {
        if (!updating_ && repo()) writeNow(repo()->setShowHelpTips(on));
    });
}

// When the program locks itself and how long a quotation lasts.
void SettingsScreen::buildLockAndQuotationChoices(QWidget* inner, QVBoxLayout* column) {
    lockLabel_ = new QLabel(inner);
    setTextStyle(lockLabel_, kolv::TextStyle::labelLarge);
    column->addWidget(lockLabel_);
    lockAfter_ = new QComboBox(inner);
    lockAfter_->setObjectName(QStringLiteral("autoLockChoice"));
    // The number is kept as the item's data and the text is left empty; retext() makes the text
    // from the number, so a change of language needs no rebuilding of the list.
    for (int m : kLockChoices) lockAfter_->addItem(QString(), m);
    // activated is emitted only when the owner picks an entry, not by setCurrentIndex(), so no
    // test of updating_ is needed here.
    connect(lockAfter_, &QComboBox::activated, this, [this](int i) {
        if (repo()) writeNow(repo()->setAutoLockMinutes(lockAfter_->itemData(i).toInt()));
    });
    column->addWidget(lockAfter_, 0, Qt::AlignLeft);
    lockHelp_ = small(inner, QStringLiteral("autoLockHelp"));
    column->addWidget(lockHelp_);
    quotationLabel_ = new QLabel(inner);
    setTextStyle(quotationLabel_, kolv::TextStyle::labelLarge);
    column->addWidget(quotationLabel_);
    quotationDays_ = new QComboBox(inner);
    quotationDays_->setObjectName(QStringLiteral("quotationDaysChoice"));
    for (int d : kQuotationChoices) quotationDays_->addItem(QString(), d);
    connect(quotationDays_, &QComboBox::activated, this, [this](int i) {
        if (repo()) writeNow(repo()->setQuotationDays(quotationDays_->itemData(i).toInt()));
    });
    column->addWidget(quotationDays_, 0, Qt::AlignLeft);
    quotationHelp_ = small(inner, QStringLiteral("quotationDaysHelp"));
    column->addWidget(quotationHelp_);
}

// Staff, backups, the export, bringing data in and updates.
void SettingsScreen::buildDataSections(QWidget* inner, QVBoxLayout* column) {
    column->addSpacing(12);
    column->addWidget(new StaffSection(inner));
    column->addWidget(hostedSection(Hosted::backup, QStringLiteral("backupSection"), inner));
    dataTitle_ = heading(inner, QStringLiteral("dataTitle"));
    column->addWidget(dataTitle_);
    exportHelp_ = small(inner, QStringLiteral("exportHelp"));
    column->addWidget(exportHelp_);
    column->addWidget(hostedSection(Hosted::fullExport, QStringLiteral("fullDataExportButton"), inner), 0, Qt::AlignLeft);
    restoreHelp_ = small(inner, QStringLiteral("restoreHelp"));
    column->addWidget(restoreHelp_);
    restore_ = new QPushButton(inner);
    restore_->setObjectName(QStringLiteral("restoreFromBackup"));
    setButtonKind(restore_, kolv::ButtonKind::outlined);
    connect(restore_, &QPushButton::clicked, this, [this] {
        if (scope_) bringYourData(this, *scope_, true);
    });
    column->addWidget(restore_, 0, Qt::AlignLeft);
    column->addWidget(hostedSection(Hosted::updates, QStringLiteral("updatesSection"), inner));
}

// The release and the powered-by line.
void SettingsScreen::buildFooter(QWidget* inner, QVBoxLayout* column) {
    release_ = small(inner, QStringLiteral("settingsRelease"));
    release_->setAlignment(Qt::AlignCenter);
    column->addWidget(release_);
    column->addWidget(new PoweredByFooter(inner));
    column->addStretch();
}

// Mixes two sources: the fields of the draft come from the controls as typed, and the settings
// that are written at once come from row_. An address of blanks alone is left unset, and the phone
// is normalised with the chosen country, as save() does.
SampleBillSettings SettingsScreen::sampleSettings() const {
    SampleBillSettings s;
    if (!row_ || !shopName_) return s;
    s.shopName = shopName_->edit()->text();
    const QString address = address_->edit()->text().trimmed();
    if (!address.isEmpty()) s.address = address;
    s.phone = Phones::normalize(phone_->text(), country_);
    s.billNote = billNote_->toPlainText();
    s.paper = paperSize_;
    s.billLanguage = row_->billLanguage;
    s.currencySymbol = row_->currencySymbol;
    s.logoPng = row_->logoPng;
    s.logoBwPng = row_->logoBwPng;
    s.rollLogoColour = row_->rollLogoColour;
    s.a4Stamp = row_->a4Stamp;
    return s;
}

void SettingsScreen::updateSample() {
    // Until fill() has finished, the controls hold only part of the row, so the sample is not
    // redrawn.
    if (sample_ && filled_) sample_->setSettings(sampleSettings());
    updateSaveBar();  // every edit of the draft comes through here
}

// The wheel event is handed to the scroll area's viewport and reported as dealt with, so the
// drop-down never sees it and its value cannot change by accident.
bool SettingsScreen::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Wheel && qobject_cast<QComboBox*>(watched)) {
        QCoreApplication::sendEvent(scroll_->viewport(), e);
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

// Copies the row into the draft controls. It runs once: a second run would overwrite what the
// owner is typing.
void SettingsScreen::fill(const Setting& row) {
    shopName_->edit()->setText(row.shopName);
    address_->edit()->setText(row.address.value_or(QString()));
    // The country read from the stored phone number wins over the row's own country, so that the
    // number is shown and later normalised under the country it belongs to.
    const std::optional<QString> fromPhone = row.phone ? Phones::countryOf(*row.phone) : std::nullopt;
    country_ = fromPhone ? *fromPhone : row.country;
    phone_->setCountry(country_);
    phone_->setText(Phones::editableText(row.phone));
    billNote_->setPlainText(row.billNote.value_or(QString()));
    paperSize_ = row.receiptPaperSize;
    // A stored size that is neither of these leaves both buttons unmarked, but paperSize_ keeps it
    // and Save writes it back unchanged.
    paperRoll_->setChecked(paperSize_ == QLatin1String("80mm"));
    paperA4_->setChecked(paperSize_ == QLatin1String("a4"));
    // filled_ must be set before draft() is called, since draft() returns an empty one until then.
    // saved_ is read back from the controls and not from the row, so any reshaping by the fields,
    // such as the phone's editable form, does not look like an edit.
    filled_ = true;
    saved_ = draft();
}

// Puts the controls that write at once back to the stored row. It leaves the draft alone, so it
// may run at any time, also after a failed write.
void SettingsScreen::showStored(const Setting& row) {
    updating_ = true;
    appLanguage_->setValue(row.appLanguage);
    billLanguage_->setValue(row.billLanguage);
    colourLogo_->setLogos(row.logoPng, row.logoPng);
    bwLogo_->setLogos(row.logoBwPng, row.logoPng);
    rollLogoColour_->setChecked(row.rollLogoColour);
    // The choice of a coloured logo on the roll means nothing while no colour logo is stored.
    rollLogoColour_->setEnabled(row.logoPng.has_value());
    a4Stamp_->setChecked(row.a4Stamp);
    jobsOn_->setChecked(row.jobsOn);
    helpTips_->setChecked(row.showHelpTips);
    lockAfter_->setCurrentIndex(choiceIndex(kLockChoices, 4, int(row.autoLockMinutes), 5));
    quotationDays_->setCurrentIndex(choiceIndex(kQuotationChoices, 4, int(row.quotationDays), 14));
    updating_ = false;
}

// Sets the texts in the current language. It also runs for each settings row and at both ends of a
// save, so it must touch labels and hints only, never the contents of a field.
void SettingsScreen::retext() {
    const S& s = S::of(this);
    title_->setText(s.settings());
    if (!form_) return;
    // The help tip reads its text once; a language change makes a new one.
    while (QLayoutItem* item = helpPlace_->takeAt(0)) {
        // takeAt() hands over the layout item but not the widget in it, so each is freed on its
        // own. The widget goes through deleteLater() in case one of its events is still being
        // handled.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    helpPlace_->addWidget(new HelpTip(s.settingsHelpTip(), form_));
    appLanguage_->setTexts(s.softwareLanguage(), s.softwareLanguageHelp());
    billLanguage_->setTexts(s.billLanguage(), s.billLanguageHelp());
    shopName_->setLabel(s.shopNameRequired());
    address_->setLabel(s.address());
    phone_->setLabel(s.phone(), false);
    countryNote_->setText(s.countryNote());
    logoTitle_->setText(s.shopLogo());
    logoHint_->setText(s.shopLogoHint());
    rollLogoColour_->setText(s.rollLogoColour());
    rollLogoColourHelp_->setText(s.rollLogoColourHelp());
    a4Stamp_->setText(s.a4Stamp());
    a4StampHelp_->setText(s.a4StampHelp());
    billNoteLabel_->setText(s.billNoteLabel());
    billNote_->setPlaceholderText(s.billNoteHint());
    paperLabel_->setText(s.receiptPaperSize());
    paperRoll_->setText(s.paperRoll());
    paperA4_->setText(s.paperA4());
    save_->setText(busy_ ? QString() : s.save());
    if (saveBarButton_) saveBarButton_->setText(s.saveChanges());
    jobsOn_->setText(s.jobsSwitch());
    jobsHelp_->setText(s.jobsSwitchHelp());
    helpTips_->setText(s.showHelpTips());
    helpTipsHelp_->setText(s.showHelpTipsHelp());
    lockLabel_->setText(s.lockAfter());
    for (int i = 0; i < lockAfter_->count(); ++i) {
        const int m = lockAfter_->itemData(i).toInt();
        lockAfter_->setItemText(i, m == 0 ? s.never() : s.minutes(m));
    }
    lockHelp_->setText(s.lockAfterHelp());
    quotationLabel_->setText(s.quotationDays());
    for (int i = 0; i < quotationDays_->count(); ++i) quotationDays_->setItemText(i, s.days(quotationDays_->itemData(i).toInt()));
    quotationHelp_->setText(s.quotationDaysHelp());
    dataTitle_->setText(s.dataSection());
    exportHelp_->setText(s.exportHelp());
    restoreHelp_->setText(s.restoreHelp());
    restore_->setText(s.restoreFromBackup());
    release_->setText(s.versionText(versionLabel()));
}

void SettingsScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The sample is placed first, because moving it beside or beneath the paper choice changes how
    // far down Save stands.
    placeSample();
    updateSaveBar();
}

void SettingsScreen::placeSample() {
    if (!paperRow_) return;
    // The 32 are the form's side margins of 16 each. A page 1000 wide gives min(848, 968) = 848
    // and the sample stands beside the choice; a page 600 wide gives 568, below 640, and it goes
    // beneath.
    const int room = std::min(kColumnWidth, width() - 32);
    const bool beside = room >= kSampleBesideWidth;
    paperRow_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    paperRow_->setSpacing(beside ? 16 : 12);
}

// Checks the draft and writes it as a whole. Both Save buttons and the dialog of leave() come
// here, and busy_ keeps a second write from starting before the first has ended.
void SettingsScreen::save() {
    if (busy_ || !repo()) return;
    const bool nameOk = !shopName_->text().trimmed().isEmpty();
    shopName_->setErrorId(nameOk ? std::nullopt : std::optional<TextId>(TextId::required));
    // Both checks run before the test below, so a missing name and a wrong phone number are
    // reported together.
    const bool phoneOk = !phone_->validate().has_value();
    if (!nameOk || !phoneOk) {
        // The message shows under its field: the owner stays to mend it.
        leaveAfterSave_ = false;
        return;
    }
    // busy_ must be set before retext(), which blanks the button's text on account of it. It also
    // makes leave() do nothing until the write has ended.
    busy_ = true;
    save_->setEnabled(false);
    if (saveBarButton_) saveBarButton_->setEnabled(false);
    saveSpinner_->show();
    retext();
    const QString address = address_->text().trimmed();
    QPointer<SettingsScreen> self = this;
    // The fields stay open to typing during the write, so the draft is noted as it was sent.
    // Anything typed afterwards differs from it and still counts as unsaved.
    const Draft written = draft();
    auto done = [self, written](bool ok, const QString& message) {
        if (!self) return;
        self->busy_ = false;
        self->save_->setEnabled(true);
        self->saveSpinner_->hide();
        self->retext();
        // saved_ changes only on success, and before updateSaveBar(), which compares the draft
        // with it. After a failure the edits remain unsaved and the bar can show again.
        if (ok) self->saved_ = written;
        self->updateSaveBar();
        showSnackBar(self, ok ? S::of(self).settingsSaved() : message);
        // The wish to leave is cleared whatever the outcome; otherwise, after a failed save, a
        // later plain Save would close the page.
        const bool leaving = std::exchange(self->leaveAfterSave_, false);
        if (ok && leaving)
            if (PageStack* pages = PageStack::of(self)) pages->pop();
    };
    whenDone(
        repo()->save(shopName_->text().trimmed(), address.isEmpty() ? std::nullopt : std::optional<QString>(address),
                     Phones::normalize(phone_->text(), country_), country_, paperSize_, billNote_->toPlainText()),
        this, [done] { done(true, QString()); },
        [done, self](std::exception_ptr e) { done(false, self ? failureText(self, e) : QString()); });
}

SettingsScreen::Draft SettingsScreen::draft() const {
    if (!filled_) return {};
    // The order must follow the fields of Draft. All six are strings, so a mix-up would compile
    // without complaint.
    return {shopName_->text(), address_->text(), phone_->text(), country_, billNote_->toPlainText(), paperSize_};
}

bool SettingsScreen::hasUnsavedEdits() const { return filled_ && draft() != saved_; }

void SettingsScreen::leave() {
    if (busy_) return;
    PageStack* pages = PageStack::of(this);
    // With nothing unsaved the page closes without a question.
    if (!hasUnsavedEdits()) {
        if (pages) pages->pop();
        return;
    }
    const S& s = S::of(this);
    auto* dialog = new KolvDialog(this);
    dialog->setObjectName(QStringLiteral("unsavedSettings"));
    dialog->setTitle(s.saveTheChanges());
    auto* discard = dialogButton(QStringLiteral("unsavedDiscard"), s.discard(), kolv::ButtonKind::text);
    auto* keep = dialogButton(QStringLiteral("unsavedSave"), s.save(), kolv::ButtonKind::filled);
    dialog->actions()->addWidget(discard);
    dialog->actions()->addWidget(keep);
    QPointer<SettingsScreen> self = this;
    // The dialog is a child of the page, so it is closed before the page is taken off the stack,
    // and the page is tested again in between.
    connect(discard, &QPushButton::clicked, dialog, [dialog, self] {
        dialog->accept();
        if (!self) return;
        if (PageStack* pages = PageStack::of(self)) pages->pop();
    });
    connect(keep, &QPushButton::clicked, dialog, [dialog, self] {
        dialog->accept();
        if (!self) return;
        // Set before save(), which clears it if a field is wrong and otherwise reads it when the
        // write ends. The page therefore closes only after the changes are stored.
        self->leaveAfterSave_ = true;
        self->save();
    });
    dialog->open();
}

void SettingsScreen::writeNow(QFuture<void> write) {
    // Nothing is done on success: row_ changes in onSettings() alone, when the stream brings a new
    // row.
    whenDone(std::move(write), this, [] {}, [this](std::exception_ptr e) { writeFailed(e); });
}

void SettingsScreen::writeFailed(std::exception_ptr e) {
    // Nothing was stored: the controls go back to what the row holds, and the owner is told why.
    if (row_) showStored(*row_);
    showSnackBar(this, failureText(this, e));
}

void SettingsScreen::setAppLanguage(const QString& code) {
    if (updating_ || !repo()) return;
    // The follow-up needs the scope and not the page, so it holds the scope weakly and checks that
    // it has not been disposed of by the time the write ends.
    QPointer<ProviderScope> scope = scope_;
    whenDone(
        repo()->setAppLanguage(code), this,
        [scope] {
            if (scope && !scope->disposed() && afterLanguageChange()) afterLanguageChange()(*scope);
        },
        [this](std::exception_ptr e) { writeFailed(e); });
}

// Runs in two steps, choosing a picture and then storing it, each with its own failure message. bw
// selects which of the two logos is written.
void SettingsScreen::upload(bool bw) {
    const S& s = S::of(this);
    QPointer<SettingsScreen> self = this;
    whenDone(
        pickLogo(this, s.uploadLogo(), s.picturesFilter()), this,
        [self, bw](const std::optional<QByteArray>& png) {
            // No picture in the result ends the matter without a message. The page and the
            // repository are tested again because time has passed while the owner was choosing.
            if (!self || !png || !self->repo()) return;
            auto write = bw ? self->repo()->setLogoBw(png) : self->repo()->setLogo(png);
            whenDone(
                write, self.data(),
                [self] {
                    if (self) showSnackBar(self, S::of(self).logoSaved());
                },
                [self](std::exception_ptr e) {
                    if (self) showSnackBar(self, failureText(self, e));
                });
        },
        [self](std::exception_ptr e) {
            if (!self) return;
            // The exception's type can be learnt only by throwing it again: a LogoException gets
            // the message about an unreadable picture, anything else the general text.
            try {
                std::rethrow_exception(e);
            } catch (const LogoException&) {
                showSnackBar(self, S::of(self).logoUnreadable());
            } catch (...) {
                showSnackBar(self, failureText(self, e));
            }
        });
}

void SettingsScreen::removeLogo(bool bw) {
    if (!repo()) return;
    QPointer<SettingsScreen> self = this;
    // Storing no value is what removes a logo; bw again selects which one.
    auto write = bw ? repo()->setLogoBw(std::nullopt) : repo()->setLogo(std::nullopt);
    whenDone(
        write, this,
        [self] {
            if (self) showSnackBar(self, S::of(self).logoRemoved());
        },
        [self](std::exception_ptr e) { self->writeFailed(e); });
}

// Works on the stored logo, not on a file: it darkens the picture away from the interface thread
// and then writes the result over the same logo.
void SettingsScreen::makeDark(bool bw) {
    if (!repo() || !row_) return;
    const std::optional<QByteArray> stored = bw ? row_->logoBwPng : row_->logoPng;
    if (!stored) return;
    QPointer<SettingsScreen> self = this;
    // The worker gets its own copy of the bytes, since row_ may be replaced on the interface
    // thread while it runs.
    const QByteArray logo = *stored;
    whenDone(
        QtConcurrent::run([logo] { return makeLogoDark(logo); }), this,
        [self, bw](const QByteArray& dark) {
            if (!self || !self->repo()) return;
            auto write = bw ? self->repo()->setLogoBw(dark) : self->repo()->setLogo(dark);
            whenDone(
                write, self.data(),
                [self] {
                    if (self) showSnackBar(self, S::of(self).logoMadeDark());
                },
                [self](std::exception_ptr e) {
                    // A failed write also restores the controls, whereas a failure in the
                    // darkening itself, handled below, has stored nothing and only gives a
                    // message.
                    if (self) self->writeFailed(e);
                });
        },
        [self](std::exception_ptr) {
            if (self) showSnackBar(self, S::of(self).logoUnreadable());
        });
}

} // namespace varnoke
