#pragma once

#include "printing/print_facility.h"

#include <QByteArray>
#include <QFuture>
#include <QWidget>

#include <exception>
#include <functional>

class QBuffer;
class QPdfDocument;
class QPdfView;
class QPushButton;
class QStackedLayout;

namespace varnoke {

class LoadError;

// A finished document on screen: a spinner while it is built, then the pages, with Print and
// "Save a copy" where the printing facility offers them; a failed build shows why in place.
class PdfPreview : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QFuture<QByteArray>()>;
    PdfPreview(Builder build, const PrintedDocument& document, QWidget* parent = nullptr);
    ~PdfPreview() override;

    // Builds a new document in place of the shown one.
    void setDocument(Builder build, const PrintedDocument& document);

    enum class State { building, ready, failed };
    State state() const { return state_; }
    const QByteArray& bytes() const { return bytes_; }
    QString fileName() const { return printed_.fileName; }
    QPdfDocument* document() const { return document_; }
    // A print is under way: the Print button waits for it.
    bool printing() const { return printing_; }

signals:
    void stateChanged();

protected:
    void changeEvent(QEvent* e) override;

private:
    void build();
    void showBytes(const QByteArray& bytes);
    void fail(std::exception_ptr why);
    void retext();
    void print();
    void setPrinting(bool printing);

    Builder builder_;
    PrintedDocument printed_;
    State state_ = State::building;
    int generation_ = 0;
    QByteArray bytes_;
    QBuffer* buffer_;
    QPdfDocument* document_;
    QPdfView* view_;
    QPushButton* print_;
    QPushButton* save_;
    QWidget* printSpinner_;
    bool printing_ = false;
    // A print was asked for and has not ended (the printers are asked for, or the dialog is open).
    bool asking_ = false;
    QStackedLayout* stack_;
    QWidget* spinner_;
    QWidget* errorPlace_;
    LoadError* error_ = nullptr;
    std::exception_ptr failure_;
};

} // namespace varnoke
