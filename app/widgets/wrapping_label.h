#pragma once

#include <QLabel>
#include <QMargins>
#include <QString>

#include <array>

namespace varnoke {

// A label whose words wrap. Qt's own lays its text out again each time a layout asks its height
// for a width, and a window whose labels wrap is asked that many times over whenever anything in
// it is shown or hidden (a page of a stack, a line, a chip). This one keeps the last answers while
// its text, font, style and margins stay the same.
class WrappingLabel : public QLabel {
public:
    explicit WrappingLabel(QWidget* parent = nullptr);
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* e) override;

private:
    struct Kept {
        int width = -1;
        int height = 0;
    };
    // What the answers were worked out for; setText and the margins tell no event.
    struct Basis {
        QString text;
        int margin = 0;
        int indent = 0;
        QMargins contents;
        bool wrap = true;
        bool operator==(const Basis& o) const {
            return text == o.text && margin == o.margin && indent == o.indent && contents == o.contents && wrap == o.wrap;
        }
    };
    Basis basis() const;

    mutable Basis basis_;
    mutable std::array<Kept, 4> kept_;
    mutable size_t next_ = 0;
};

} // namespace varnoke
