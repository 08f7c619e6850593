#pragma once

#include <QStackedWidget>

class QLabel;
class QLineEdit;

namespace varnoke {

class KolvListView;

// The content of a record list: a centred spinner while the first result is awaited, a centred
// message (empty or failed), or the list.
class ListArea : public QStackedWidget {
    Q_OBJECT
public:
    explicit ListArea(const QString& name, QWidget* parent = nullptr);
    KolvListView* list() const { return list_; }
    QLabel* message() const { return message_; }
    void showLoading();
    void showMessage(const QString& text);
    void showList();
    bool loading() const;
    // For an area in a scrolling column: while the message shows, the area is as tall as the
    // message's words at the area's width.
    void setFitsMessage(bool on);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void fitMessage();

    bool fits_ = false;
    QWidget* loading_;
    QWidget* messageBox_;
    QLabel* message_;
    KolvListView* list_;
};

// The dense, outlined search field of the lists: a search mark in front.
QLineEdit* listSearchField(const QString& name, const QString& hint, QWidget* parent = nullptr);
// A centred message of an empty or failed list.
QLabel* listMessage(const QString& name, QWidget* parent = nullptr);

} // namespace varnoke
