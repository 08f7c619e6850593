#pragma once

#include "kolv_ui/kolv_theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace varnoke {

// The two-coloured text logo: `first` white, `second` gold, one line, extra bold, set tight.
class KolvWordmark : public QWidget {
    Q_OBJECT
public:
    KolvWordmark(QString first, QString second, QString third, qreal size, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QString text() const { return first_ + second_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font() const;
    QString first_, second_, third_;
    qreal size_;
};

// The title over a group of navigation items: capitals, small, extra bold, spaced, grey, with a
// rule along its bottom edge.
class KolvSectionLabel : public QLabel {
    Q_OBJECT
public:
    explicit KolvSectionLabel(const QString& text, QWidget* parent = nullptr);
    void setSectionText(const QString& text);
};

// The framed button of the header: icon and label in capitals in a window at least 800 wide,
// the icon alone below that; the fill turns a step lighter under the pointer.
class KolvHeaderButton : public QAbstractButton {
    Q_OBJECT
public:
    KolvHeaderButton(KolvIcon icon, const QString& label, const QString& tooltip, std::function<void()> onTap,
                     QWidget* parent = nullptr);
    void setTexts(const QString& label, const QString& tooltip);
    bool showsLabel() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent*) override;

private:
    KolvIcon icon_;
    QString label_;
    QString tooltip_;
    qreal hover_ = 0;
    QVariantAnimation hoverAnim_;
    QPointer<QWidget> watchedWindow_;
};

// The width that decides the header's form: the window's.
int windowWidthOf(const QWidget* w);

} // namespace varnoke
