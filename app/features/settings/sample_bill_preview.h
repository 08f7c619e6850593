#pragma once

#include "domain/clock.h"
#include "printing/receipt_pdf.h"

#include <QByteArray>
#include <QFuture>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QFrame;
class QPushButton;

namespace varnoke {

class KolvWrappingButton;

// The print settings as they stand in the settings form, for the sample bill. Logos compare by
// identity (the very same shared bytes), so typing never compares pictures byte by byte.
struct SampleBillSettings {
    QString shopName;
    std::optional<QString> address;
    std::optional<QString> phone;
    QString billNote;
    QString paper = QStringLiteral("80mm");
    QString billLanguage = QStringLiteral("en");
    QString currencySymbol = QStringLiteral("Rs");
    std::optional<QByteArray> logoPng;
    std::optional<QByteArray> logoBwPng;
    bool rollLogoColour = false;
    bool a4Stamp = true;

    bool operator==(const SampleBillSettings& other) const;
    size_t hash() const;
    bool isA4() const { return paper == QLatin1String("a4"); }
};

// The made-up bill, in the language's words.
ReceiptData sampleSale(const QString& language, const QDateTime& now = QDateTime::currentDateTime());
// The sample bill's PDF: the shop name trimmed, or "—" when blank.
QFuture<QByteArray> buildSampleBillPdf(const SampleBillSettings& settings, Clock clock = systemClock());

// The card beside the paper choice: page 1 of the sample bill drawn with the given settings. It
// draws at once when first shown and 400 ms after settings that differ; a newer change restarts
// the wait, and only the newest render may change the card.
class SampleBillPreview : public QWidget {
    Q_OBJECT
public:
    explicit SampleBillPreview(const SampleBillSettings& settings, QWidget* parent = nullptr);
    ~SampleBillPreview() override;

    void setSettings(const SampleBillSettings& settings);
    const SampleBillSettings& settings() const { return settings_; }
    const std::optional<QByteArray>& picture() const { return picture_; }
    bool failed() const { return failed_; }
    // Opens the full page over the current page.
    void openFull();

    static constexpr int kDelayMs = 400;

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void render(int delayMs);
    void run(int generation);
    void refresh();
    void retext();
    void holdWholeHeight();

    SampleBillSettings settings_;
    std::optional<QByteArray> picture_;
    bool failed_ = false;
    bool shown_ = false;
    // The screen's pixel ratio the picture was drawn for, and the one it is shown at.
    qreal drawnRatio_ = 1;
    qreal shownRatio_ = 0;
    int generation_ = 0;
    QTimer timer_;
    QLabel* title_;
    QFrame* frame_;
    QLabel* image_;
    QLabel* failure_;
    QLabel* icon_;
    KolvWrappingButton* open_;
};

// The sample bill full size, to try the printer.
class SampleBillFullPage : public QWidget {
    Q_OBJECT
public:
    explicit SampleBillFullPage(const SampleBillSettings& settings, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* e) override;

private:
    QLabel* title_;
};

} // namespace varnoke
