#pragma once

#include "kolv_ui/kolv_theme.h"
#include "providers/provider_scope.h"

#include <QComboBox>
#include <QMargins>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace varnoke {

// The load error block: an error icon, the caller's message and "Try again".
class LoadError : public QWidget {
    Q_OBJECT
public:
    LoadError(const QString& message, std::function<void()> onRetry, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* e) override;

private:
    QPushButton* retry_;
};

// A toolbar button: icon and words with room for words, else the icon with the words as tooltip.
// Without an action it is disabled.
QToolButton* toolbarButton(KolvIcon icon, const QString& label, std::function<void()> action, bool roomForWords,
                           QWidget* parent = nullptr);
// True when the window is at least 700 wide.
bool roomForToolbarWords(const QWidget* context);

// The label above a labelled form field ("<name>Label"); its error line is errorLine's.
QLabel* fieldLabel(const QString& fieldName, QWidget* parent);

// The red filled style of buttons that destroy or remove.
QString dangerButtonStyle();
void applyDangerButtonStyle(QPushButton* button);

// The language choice: "English" (en) and "සිංහල" (si), each named in its own script.
class LanguageDropdown : public QWidget {
    Q_OBJECT
public:
    LanguageDropdown(const QString& label, const QString& helperText, const QString& value,
                     std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);
    // Shows a value set from outside ("en" for anything but "si").
    void setValue(const QString& code);
    QString value() const;
    QComboBox* combo() const { return combo_; }
    void setTexts(const QString& label, const QString& helperText);

private:
    QLabel* label_;
    QLabel* helper_;
    QComboBox* combo_;
    std::function<void(const QString&)> onChanged_;
};

// The padding that centres a column of at most `columnWidth` in `availableWidth`.
QMargins centredColumnPadding(int availableWidth, int columnWidth, int side = 16, int top = 16);

// A small turning spinner.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 32, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void timerEvent(QTimerEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int size_;
    int angle_ = 0;
    int timer_ = 0;
};

// The help tip: shown while help tips are on; its close button switches them off for the shop.
class HelpTip : public QWidget {
    Q_OBJECT
public:
    explicit HelpTip(const QString& text, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent*) override;
    void changeEvent(QEvent* e) override;

private:
    void bind();
    QLabel* text_;
    QToolButton* close_;
    ProviderSubscription sub_;
};

// Deletes `o` at the next turn of the event loop (a screen whose own action replaced it returns
// first). Unlike deleteLater this also runs under a loop driven by processEvents.
void deleteSoon(QObject* o);

// Enables or disables a control in place. Qt hands the focus of a control it disables to the
// next one, and a scroll area then scrolls to that one: the page would jump away from what was
// pressed. The focus waits on `holder` instead, and comes back when the control is enabled again.
void setEnabledInPlace(QWidget* control, bool enabled, QWidget* holder);

// A progress dialog or any window that must not be closed by auto-lock marks itself so: the idle
// timer then waits while it is shown.
void setHoldsAutoLock(QWidget* w, bool holds = true);
bool holdsAutoLock(const QWidget* w);

} // namespace varnoke
