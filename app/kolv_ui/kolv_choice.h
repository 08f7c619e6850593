#pragma once

#include <QIcon>
#include <QList>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QPushButton;

namespace varnoke {

// A single-choice row of buttons: either joined segments (the segmented choice) or separate
// rounded chips that wrap onto more lines when narrow. Each button is named "<objectName>-<i>"
// once the row has an object name. Choosing another entry signals `changed`; choosing the
// selected one changes nothing.
class KolvChoiceRow : public QWidget {
    Q_OBJECT
public:
    enum class Look { segments, chips };
    KolvChoiceRow(Look look, const QStringList& labels, QWidget* parent = nullptr);

    void setLabels(const QStringList& labels);
    QStringList labels() const { return labels_; }
    int count() const { return int(labels_.size()); }
    int currentIndex() const { return current_; }
    // Marks an entry without signalling; -1 marks none.
    void setCurrentIndex(int index);
    QPushButton* button(int index) const;
    // Icons before the labels (none past the list's end); the labels are fitted again.
    void setIcons(const QList<QIcon>& icons);
    // The pixel size a segment's label is shown at.
    int labelPixelSize(int index) const { return index >= 0 && index < px_.size() ? px_[index] : 0; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changed(int index);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuild();
    void place(int width, int* height) const;
    void nameButtons();
    void restyle();
    QString sheetFor(int index, int px) const;
    void fitLabels();

    Look look_;
    QStringList labels_;
    QList<QPushButton*> buttons_;
    QList<int> px_;
    int current_ = -1;
};

// The segmented choice of the kit: joined segments; a label that does not fit is scaled down to one line.
class KolvSegmented : public KolvChoiceRow {
    Q_OBJECT
public:
    explicit KolvSegmented(const QStringList& labels = {}, QWidget* parent = nullptr)
        : KolvChoiceRow(Look::segments, labels, parent) {}
};

// The choice chips of the kit: 8 px apart, wrapping when narrow.
class KolvChoiceChips : public KolvChoiceRow {
    Q_OBJECT
public:
    explicit KolvChoiceChips(const QStringList& labels = {}, QWidget* parent = nullptr)
        : KolvChoiceRow(Look::chips, labels, parent) {}
};

} // namespace varnoke
