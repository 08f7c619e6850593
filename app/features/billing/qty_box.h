#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QStackedLayout;
class QToolButton;

namespace varnoke {

// A cart line's quantity: plain text at rest; a tap turns it into a digits-only field (at most
// five). Enter or leaving the field saves a number that differs and lies in 0..99999; Escape
// puts the quantity back. A quantity set from outside shows at once unless the user is typing.
class QtyBox : public QWidget {
    Q_OBJECT
public:
    QtyBox(qint64 qty, std::function<void(qint64)> onChanged, QWidget* parent = nullptr);

    void setQty(qint64 qty);
    qint64 qty() const { return qty_; }
    bool editing() const { return editing_; }
    QToolButton* display() const { return display_; }
    QLineEdit* field() const { return field_; }
    void startEditing();

signals:
    // Editing ended: saved, put back, or the focus left (`hadFocus` false).
    void editingEnded(bool hadFocus);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void save();
    void cancel();
    void finishEditing();

    qint64 qty_;
    std::function<void(qint64)> onChanged_;
    bool editing_ = false;
    QStackedLayout* stack_;
    QToolButton* display_;
    QLineEdit* field_;
};

} // namespace varnoke
