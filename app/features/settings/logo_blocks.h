#pragma once

#include "domain/logo_image.h"

#include <QByteArray>
#include <QFuture>
#include <QFutureWatcher>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace varnoke {

inline constexpr qint64 kMaxLogoFileBytes = 26214400;  // 25 MiB

// Picks a picture through the file pickers (`title` on the confirm button, `label` naming PNG
// and JPEG pictures) and returns it as a PNG at most 1000 pixels on its longer side, or none when
// nothing was chosen. A file over 25 MiB or one that is no readable picture fails with
// LogoException. The reading and shrinking run off the user-interface thread.
QFuture<std::optional<QByteArray>> pickLogo(QWidget* context, const QString& title, const QString& label);

// What a logo will look like on paper: its thermal form and its check.
struct LogoLook {
    QByteArray thermal;
    LogoCheck check;
};
// Shrinks to 200 pixels, makes the thermal form and checks it; none for no logo or one that
// cannot be read. Safe on any thread.
std::optional<LogoLook> analyseLogo(const std::optional<QByteArray>& logo);

// One logo of the shop with its preview, warnings and buttons. The black-and-white block without
// a logo of its own shows what the roll makes of the colour logo.
class LogoBlock : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> upload;
        std::function<void()> remove;
        std::function<void()> makeDark;
    };
    LogoBlock(bool blackAndWhite, Actions actions, QWidget* parent = nullptr);

    // The stored logos; a change of content starts a new analysis.
    void setLogos(const std::optional<QByteArray>& own, const std::optional<QByteArray>& colour);
    // Whether the latest analysis has arrived (tests wait for it).
    bool analysisReady() const { return ready_; }
    const std::optional<LogoLook>& look() const { return look_; }

protected:
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::optional<QByteArray> effective() const;
    void analyse();
    void rebuild();

    bool bw_;
    Actions actions_;
    std::optional<QByteArray> own_;
    std::optional<QByteArray> colour_;
    std::optional<LogoLook> look_;
    bool ready_ = false;
    bool started_ = false;
    int analysis_ = 0;

    QLabel* title_;
    QLabel* preview_;
    // The screen's pixel ratio the preview was drawn at.
    qreal previewRatio_ = 0;
    QLabel* caption_;
    QLabel* note_;
    QVBoxLayout* warnings_;
    QPushButton* upload_;
    QPushButton* remove_;
};

} // namespace varnoke
