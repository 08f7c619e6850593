#include "kolv_ui/kolv_tooltips.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>

namespace varnoke {

namespace {

// About sixty characters of the tooltip's font.
int readableWidth(const QFontMetrics& fm) { return fm.averageCharWidth() * 60; }

// `text` in lines of at most `width`, at most `maxLines` of them, the last cut at its end.
QString wrappedLines(const QString& text, const QFont& font, int width, int maxLines) {
    const QFontMetrics fm(font);
    QStringList lines;
    const QStringList paragraphs = text.split(u'\n');
    for (int p = 0; p < paragraphs.size() && lines.size() < maxLines; ++p) {
        const QString& para = paragraphs[p];
        if (para.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(para, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const bool more = line.textStart() + line.textLength() < para.size() || p + 1 < paragraphs.size();
            if (lines.size() == maxLines - 1 && more) {
                lines << fm.elidedText(para.mid(line.textStart()), Qt::ElideRight, width);
                break;
            }
            lines << para.mid(line.textStart(), line.textLength()).trimmed();
            if (lines.size() == maxLines) break;
        }
        layout.endLayout();
    }
    return lines.join(u'\n');
}

class WrappingToolTips : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (busy_ || (e->type() != QEvent::Show && e->type() != QEvent::Resize)) return false;
        auto* tip = qobject_cast<QLabel*>(watched);
        if (!tip || !tip->inherits("QTipLabel")) return false;
        busy_ = true;
        wrap(tip);
        busy_ = false;
        return false;
    }

private:
    static void wrap(QLabel* tip) {
        const QString text = tip->text();
        if (text == tip->property("kolvWrapped").toString()) return;
        const QFontMetrics fm(tip->font());
        const QScreen* screen = tip->screen() ? tip->screen() : QGuiApplication::primaryScreen();
        const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720);
        const int margins = tip->width() - tip->contentsRect().width();
        const int width = std::max(80, std::min(readableWidth(fm), room.width() - margins - 32));
        int widest = 0;
        for (const QString& line : text.split(u'\n')) widest = std::max(widest, fm.horizontalAdvance(line));
        if (widest <= width) return;
        // Two thirds of the screen at most: past that a tip is not read but skimmed.
        const int maxLines = std::max(1, room.height() * 2 / 3 / std::max(1, fm.lineSpacing()));
        const QString wrapped = wrappedLines(text, tip->font(), width, maxLines);
        tip->setProperty("kolvWrapped", wrapped);
        tip->setWordWrap(false);
        tip->setText(wrapped);
        tip->resize(tip->sizeHint());
        // Placed again by the pointer, as Qt places a tip (it was placed for its one long line),
        // above it when there is no room below, and kept on its screen.
        const QPoint pointer = QCursor::pos();
        QRect at(pointer + QPoint(2, 16), tip->size());
        if (at.right() > room.right()) at.moveRight(room.right());
        if (at.bottom() > room.bottom()) at.moveBottom(pointer.y() - 4);
        at.moveLeft(std::max(at.left(), room.left()));
        at.moveTop(std::max(at.top(), room.top()));
        tip->move(at.topLeft());
    }

    bool busy_ = false;
};

} // namespace

void installWrappingToolTips(QApplication& app) {
    if (app.findChild<QObject*>(QStringLiteral("kolvWrappingToolTips"), Qt::FindDirectChildrenOnly)) return;
    auto* tips = new WrappingToolTips(&app);
    tips->setObjectName(QStringLiteral("kolvWrappingToolTips"));
    app.installEventFilter(tips);
}

} // namespace varnoke
