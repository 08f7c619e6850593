#pragma once

#include <QWidget>

class QPushButton;
class QStackedLayout;

namespace varnoke {

class ProviderScope;

// "Save a full copy": makes sure the user holds a copy of the backup key (asking the PIN once),
// lets the user pick a folder, runs the full export and says where it went.
class FullDataExportButton : public QWidget {
    Q_OBJECT
public:
    explicit FullDataExportButton(QWidget* parent = nullptr);
    bool busy() const { return busy_; }

protected:
    void changeEvent(QEvent* e) override;

private:
    void exportNow();
    void setBusy(bool on);
    void retext();

    ProviderScope* scope_;
    QPushButton* button_;
    QWidget* spinner_;
    bool busy_ = false;
};

} // namespace varnoke
