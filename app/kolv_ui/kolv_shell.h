#pragma once

#include "kolv_ui/kolv_theme.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QVBoxLayout;
class QHBoxLayout;
class QScrollArea;

namespace varnoke {

// Set on the shell's header and navigation: the frame around a page, which a closing page does
// not hand the keyboard to.
inline constexpr const char* kolvChromeProperty = "kolvChrome";

struct KolvNavItem {
    KolvIcon icon;
    QString label;
    std::optional<int> badge;  // a count shown on the icon; none means no badge
};

struct KolvNavSection {
    QString title;  // shown in the wide layout only
    QList<KolvNavItem> items;
};

// The main frame after log-in: a header with the brand and the header buttons, navigation in a
// form that follows the width (a bottom bar below 800, a rail of 88 from 800, a rail of 264 with
// section titles from 1100), a banner above the page, and the selected page, which fades in.
// The shell never changes the selection itself: it calls onSelect and its owner sets it.
class KolvShell : public QWidget {
    Q_OBJECT
public:
    enum class Form { bottomBar, compactRail, wideRail };
    using PageFactory = std::function<QWidget*()>;
    using WrapNavItem = std::function<QWidget*(int index, QWidget* control)>;

    explicit KolvShell(QWidget* parent = nullptr);

    void setBrand(QWidget* brand);
    void setActions(const QList<QWidget*>& actions);
    void setSections(const QList<KolvNavSection>& sections);
    // Only the selected page exists; a new index builds its page afresh, the same index keeps it.
    void setPages(const QList<PageFactory>& pages);
    void setSelectedIndex(int index);
    // New pages and the index that selects among them, in one step; the page is built afresh.
    void setPagesAndSelection(const QList<PageFactory>& pages, int index);
    void setOnSelect(std::function<void(int)> onSelect) { onSelect_ = std::move(onSelect); }
    void setFooter(QWidget* footer);
    void setBanner(QWidget* banner);
    void setWrapNavItem(WrapNavItem wrap) { wrap_ = std::move(wrap); }

    const QList<KolvNavSection>& sections() const { return sections_; }
    int selectedIndex() const { return selected_; }
    Form form() const { return form_; }
    QWidget* currentPage() const { return page_; }
    QWidget* header() const { return header_; }
    QWidget* navigation() const { return form_ == Form::bottomBar ? bottomBar_ : rail_; }
    // The navigation controls of the current form, in item order.
    QList<QAbstractButton*> navButtons() const { return buttons_; }

    static Form formFor(int width);

signals:
    // The shown page's item was chosen again: the page may take the keyboard.
    void currentChosenAgain();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void choose(int index);
    void relayout(bool force);
    void rebuildNav();
    void showPage(bool fade);
    QWidget* badged(const KolvNavItem& item, const QColor& colour, int size);

    QWidget* header_;
    QHBoxLayout* headerLayout_;
    QPointer<QWidget> brand_;
    QList<QPointer<QWidget>> actions_;
    QWidget* rail_;
    QVBoxLayout* railLayout_;
    QScrollArea* railScroll_;
    QPointer<QWidget> footer_;
    QWidget* bottomBar_;
    QWidget* content_;
    QVBoxLayout* contentLayout_;
    QPointer<QWidget> banner_;
    QWidget* pageHost_;
    QVBoxLayout* pageLayout_;
    QPointer<QWidget> page_;
    QList<KolvNavSection> sections_;
    QList<PageFactory> pages_;
    QList<QAbstractButton*> buttons_;
    std::function<void(int)> onSelect_;
    WrapNavItem wrap_;
    int selected_ = -1;
    int shownPage_ = -1;
    Form form_ = Form::wideRail;
    bool formKnown_ = false;
};

// A navigation button of the rail, wide (icon and label in a row) or compact (icon over a small
// label).
class KolvNavButton : public QAbstractButton {
    Q_OBJECT
public:
    KolvNavButton(const KolvNavItem& item, bool wide, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    KolvNavItem item_;
    bool wide_;
    bool selected_ = false;
    qreal hover_ = 0;
    QVariantAnimation anim_;
};

// Draws an icon with the item's badge (the count, shown only above 0).
void paintBadgedIcon(QPainter& p, const QPoint& topLeft, const KolvNavItem& item, const QColor& colour, int size);

} // namespace varnoke
