#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

namespace varnoke {

// Colours of the list chips.
namespace kolvChip {
QColor errorBack();
QColor errorText();
QColor neutralBack();
QColor successText();
QColor successBack();
} // namespace kolvChip

// One run of text in a row's line.
struct KolvRun {
    QString text;
    QColor colour;  // invalid: the line's colour
    bool bold = false;
};

// One line under a row's title, made of runs; wraps onto at most `maxLines`, the last elided.
struct KolvLine {
    QList<KolvRun> runs;
    int maxLines = 1;
    QColor colour;  // invalid: the row's muted text colour
    bool bold = false;
    static KolvLine plain(const QString& text, int maxLines = 1) { return KolvLine{{KolvRun{text, {}, false}}, maxLines}; }
    QString text() const;
};

struct KolvChipLook {
    QString text;
    QColor back;
    QColor fore;
};

// A text button inside a row, found by its id.
struct KolvRowButton {
    QString id;
    QString text;
};

// What one row of a record list shows. The list's delegate paints it; nothing here is a widget.
struct KolvRow {
    QString key;  // the row's name for tests ("jobRow-12")
    QString title;
    bool titleBold = false;
    int titleMaxLines = 1;
    QList<KolvLine> lines;
    QString trailing;  // an amount at the row's end
    QColor trailingColour;
    std::optional<KolvChipLook> chip;
    QString plainEnd;  // a quiet text at the end in place of a chip ("Not tracked")
    QList<KolvRowButton> buttons;
    QColor tint;  // invalid: none
    QColor bar;   // a 4 px bar along the left edge; invalid: none
    bool muted = false;
    std::optional<bool> checked;  // a tick box at the start
    bool tappable = true;
    int spacer = 0;  // a row of empty space of this height (the room under the last row)
};

enum KolvListRole { kolvKeyRole = Qt::UserRole + 1, kolvTextRole, kolvCheckedRole, kolvStackedRole };

// The rows of a list, built lazily from a source as the view asks for them.
class KolvRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using Builder = std::function<KolvRow(int row)>;
    explicit KolvRowModel(QObject* parent = nullptr);

    // A new set of rows; with `bottomSpace` an empty row of that height ends the list.
    void setRows(int count, Builder build, int bottomSpace = 0);
    // More rows appended to the same source.
    void appendRows(int newCount);
    // The same count and source, every row built again (a shown day or time changed).
    void refreshAll();
    const KolvRow& rowAt(int row) const;
    int recordCount() const { return count_; }
    int findKey(const QString& key) const;
    // Asked when the view nears the end; answers whether more may come.
    void setFetchMore(std::function<bool()> canFetch, std::function<void()> fetch);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    int count_ = 0;
    int bottomSpace_ = 0;
    Builder build_;
    mutable std::vector<std::optional<KolvRow>> cache_;
    KolvRow spacerRow_;
    std::function<bool()> canFetch_;
    std::function<void()> fetch_;
};

// Paints KolvRows: a title, lines, an amount and a chip at the end, text buttons, a tint and a
// left bar. A row narrower than `stackBelow` stacks its end part under its text.
class KolvRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit KolvRowDelegate(QObject* parent = nullptr);
    void setStackBelow(int width) { stackBelow_ = width; }
    int stackBelow() const { return stackBelow_; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool stacked(int rowWidth) const { return stackBelow_ > 0 && rowWidth < stackBelow_; }
    // Where a row's button or tick box lies within the row's rectangle.
    QRect buttonRect(const KolvRow& row, const QRect& rect, const QString& id) const;
    QRect tickRect(const QRect& rect) const;

signals:
    void tapped(int row);
    void buttonClicked(int row, const QString& id);
    void toggled(int row);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    struct Layout;
    Layout layoutOf(const KolvRow& row, const QRect& rect) const;
    int stackBelow_ = 0;
};

// What every painted list shares: no frame or selection, pixel scrolling, rows as wide as the
// view, and the hover its delegate draws.
void setUpPaintedList(QListView* view);

// The list of a record screen: a view over a KolvRowModel painted by a KolvRowDelegate.
class KolvListView : public QListView {
    Q_OBJECT
public:
    explicit KolvListView(QWidget* parent = nullptr);
    KolvRowModel* rows() const { return model_; }
    KolvRowDelegate* rowDelegate() const { return delegate_; }
    // The rectangle of the row named `key`, in the viewport; empty when it is not there.
    QRect rowRect(const QString& key) const;
    QRect buttonRect(const QString& key, const QString& buttonId) const;
    QRect tickRect(const QString& key) const;

private:
    KolvRowModel* model_;
    KolvRowDelegate* delegate_;
};

} // namespace varnoke
