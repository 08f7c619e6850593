#pragma once

#include "kolv_ui/kolv_theme.h"

#include <QPushButton>

namespace varnoke {

class Spinner;

// A dialog or form button that shows a small spinner in place of its words while busy.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    BusyButton(const QString& name, const QString& text, kolv::ButtonKind kind, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    void setWords(const QString& text);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    Spinner* spinner_;
    QString words_;
    bool busy_ = false;
};

// A dialog or form button of `kind` that is never busy.
QPushButton* dialogButton(const QString& name, const QString& text, kolv::ButtonKind kind);

} // namespace varnoke
