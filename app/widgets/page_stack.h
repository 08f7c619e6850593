#pragma once

#include <QPointer>
#include <QStackedLayout>
#include <QWidget>

namespace varnoke {

// The app's pages: the home at the bottom and full pages pushed over it (the settings page, a
// bill). Popping deletes the page and gives the keyboard back to what had it when the page came
// (or to the content of the page now shown), never to the header or the navigation.
class PageStack : public QWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget* parent = nullptr);
    void setHome(QWidget* home);
    void push(QWidget* page);
    void pop();
    void popToFirst();
    // Pages above the home.
    int depth() const { return int(pages_.size()); }
    QWidget* top() const;
    static PageStack* of(const QWidget* w);

signals:
    void popped(QWidget* page);

private:
    QStackedLayout* stack_;
    QWidget* home_ = nullptr;
    QList<QWidget*> pages_;
    // What had the keyboard when each page came.
    QList<QPointer<QWidget>> before_;
};

} // namespace varnoke
