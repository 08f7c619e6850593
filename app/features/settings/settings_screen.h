#pragma once

#include "providers/providers.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QBoxLayout;
class QVBoxLayout;

namespace varnoke {

class FormField;
class HelpTip;
class LanguageDropdown;
class LogoBlock;
class PhoneField;
class SampleBillPreview;
class Spinner;
struct SampleBillSettings;

// The owner's page of settings. Switches, check boxes, drop-down lists and the logo buttons
// write their one value at once; the shop's details, the bill note and the paper size are a
// form written only by Save. The form is filled once, from the first settings row.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    // Whether the shop's details, the bill note or the paper size differ from what is stored.
    bool hasUnsavedEdits() const;
    QString paperSize() const { return paperSize_; }
    QString country() const { return country_; }

    // Sections that other parts of the program place on this page (backups, the full export,
    // and updates); until one is given its place stays empty.
    enum class Hosted { backup, fullExport, updates };
    using HostedFactory = std::function<QWidget*(QWidget* parent)>;
    static void setHostedSection(Hosted which, HostedFactory factory);
    // Run after the program language was changed here (the Today figures read afresh).
    static void setAfterLanguageChange(std::function<void(ProviderScope&)> f);

protected:
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void onSettings(const AsyncValue<Setting>& row);
    void buildForm();
    void buildLanguageChoices(QWidget* inner, QVBoxLayout* column);
    void buildShopFields(QWidget* inner, QVBoxLayout* column);
    void buildLogoBlocks(QWidget* inner, QVBoxLayout* column);
    void buildBillNote(QWidget* inner, QVBoxLayout* column);
    void buildPaperChoice(QWidget* inner, QVBoxLayout* column);
    void buildSaveButton(QWidget* inner, QVBoxLayout* column);
    void buildSwitches(QWidget* inner, QVBoxLayout* column);
    void buildLockAndQuotationChoices(QWidget* inner, QVBoxLayout* column);
    void buildDataSections(QWidget* inner, QVBoxLayout* column);
    void buildFooter(QWidget* inner, QVBoxLayout* column);
    void fill(const Setting& row);
    void showStored(const Setting& row);
    void retext();
    void placeSample();
    SampleBillSettings sampleSettings() const;
    void updateSample();
    void updateSaveBar();
    void save();
    // The back arrow: with unsaved edits it first asks whether to save them.
    void leave();
    struct Draft {
        QString name, address, phone, country, note, paper;
        bool operator==(const Draft&) const = default;
    };
    Draft draft() const;
    // A setting written at once; a failed write puts the controls back and says why.
    void writeNow(QFuture<void> write);
    void writeFailed(std::exception_ptr e);
    void setAppLanguage(const QString& code);
    void upload(bool bw);
    void removeLogo(bool bw);
    void makeDark(bool bw);
    std::shared_ptr<SettingsRepo> repo() const;

    ProviderScope* scope_;
    std::optional<Setting> row_;
    bool filled_ = false;
    Draft saved_;
    bool leaveAfterSave_ = false;
    bool busy_ = false;
    QString paperSize_ = QStringLiteral("80mm");
    QString country_ = QStringLiteral("LK");

    QLabel* title_;
    QPushButton* back_;
    QWidget* loading_;
    QLabel* failure_;
    QScrollArea* scroll_;
    QWidget* form_ = nullptr;

    QVBoxLayout* helpPlace_ = nullptr;
    LanguageDropdown* appLanguage_ = nullptr;
    LanguageDropdown* billLanguage_ = nullptr;
    FormField* shopName_ = nullptr;
    FormField* address_ = nullptr;
    PhoneField* phone_ = nullptr;
    QLabel* countryNote_ = nullptr;
    QLabel* logoTitle_ = nullptr;
    QLabel* logoHint_ = nullptr;
    LogoBlock* colourLogo_ = nullptr;
    LogoBlock* bwLogo_ = nullptr;
    QCheckBox* rollLogoColour_ = nullptr;
    QLabel* rollLogoColourHelp_ = nullptr;
    QCheckBox* a4Stamp_ = nullptr;
    QLabel* a4StampHelp_ = nullptr;
    QLabel* billNoteLabel_ = nullptr;
    QPlainTextEdit* billNote_ = nullptr;
    QLabel* billNoteCounter_ = nullptr;
    QLabel* paperLabel_ = nullptr;
    QRadioButton* paperRoll_ = nullptr;
    QRadioButton* paperA4_ = nullptr;
    QBoxLayout* paperRow_ = nullptr;
    SampleBillPreview* sample_ = nullptr;
    QPushButton* save_ = nullptr;
    Spinner* saveSpinner_ = nullptr;
    QWidget* saveBar_ = nullptr;
    QPushButton* saveBarButton_ = nullptr;
    QCheckBox* jobsOn_ = nullptr;
    QLabel* jobsHelp_ = nullptr;
    QCheckBox* helpTips_ = nullptr;
    QLabel* helpTipsHelp_ = nullptr;
    QLabel* lockLabel_ = nullptr;
    QComboBox* lockAfter_ = nullptr;
    QLabel* lockHelp_ = nullptr;
    QLabel* quotationLabel_ = nullptr;
    QComboBox* quotationDays_ = nullptr;
    QLabel* quotationHelp_ = nullptr;
    QLabel* dataTitle_ = nullptr;
    QLabel* exportHelp_ = nullptr;
    QLabel* restoreHelp_ = nullptr;
    QPushButton* restore_ = nullptr;
    QLabel* release_ = nullptr;
    bool updating_ = false;
    ProviderSubscription settingsSub_;
};

} // namespace varnoke
