/*
 * Builds the printer dialog, shows it and reports the outcome later through a callback, so the
 * returned dialog is not itself the answer. The Print handler checks the inputs, writes a choice
 * into an optional shared with the finished handler, and then accepts. Cancel rejects and leaves
 * that optional empty. Both paths meet in the finished handler, the one place that calls `onDone`.
 * The page controls exist just for documents of two or more pages, so their pointers may be null.
 */
#include "printing/printer_chooser.h"

#include "kolv_ui/kolv_choice.h"
#include "kolv_ui/kolv_dialog.h"
#include "kolv_ui/kolv_dialog_parts.h"
#include "kolv_ui/kolv_theme.h"
#include "l10n/strings.h"
#include "widgets/busy_button.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

namespace varnoke {

namespace {

constexpr int kMostCopies = 99;

// The line under a printer's name: default, state, the server's own words, place.
QString aboutPrinter(const S& s, const PrinterEntry& p) {
    // The order is fixed: default mark, state, refusal of jobs, then the server's message and the
    // location. State and refusal are separate facts, so a stopped printer can show both. Blank
    // server texts are skipped, which keeps the separator from standing beside nothing.
    QStringList parts;
    if (p.isDefault) parts << s.printerIsDefault();
    parts << (p.state == PrinterEntry::State::printing  ? s.printerPrinting()
              : p.state == PrinterEntry::State::stopped ? s.printerStopped()
                                                        : s.printerReady());
    if (!p.acceptingJobs) parts << s.printerNotTakingJobs();
    for (const QString& more : {p.stateMessage.trimmed(), p.location.trimmed()})
        if (!more.isEmpty()) parts << more;
    return parts.join(QStringLiteral(" · "));
}

QLabel* sectionLabel(const QString& text) {
    auto* label = new QLabel(text);
    setTextStyle(label, kolv::TextStyle::labelLarge);
    return label;
}

QSpinBox* pageBox(const QString& name, int pageCount, int value) {
    auto* box = new QSpinBox;
    box->setObjectName(name);
    // The range must come before the value: a new spin box goes up to 99, so page 120 set first
    // would be cut to 99.
    box->setRange(1, pageCount);
    box->setValue(value);
    // A number being typed is not yet a value: "60" passes through 6 on its way.
    box->setKeyboardTracking(false);
    return box;
}

// "From page {from} to {to}" as a row of words and the two boxes, in the order the language puts them.
QWidget* rangeRow(const QString& pattern, QSpinBox* from, QSpinBox* to) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    static const QRegularExpression place(QStringLiteral("\\{(from|to)\\}"));
    // `at` marks the end of the last placeholder handled. For "From page {from} to {to}" the first
    // match spans 10 to 16 and gives the label "From page" and the first box; the text from 16 to
    // 20 gives "to", then comes the second box, and nothing is left for the tail. The pattern has
    // to hold both placeholders, as a box it omits is never added to the row.
    qsizetype at = 0;
    for (auto it = place.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (const QString words = pattern.mid(at, m.capturedStart() - at).trimmed(); !words.isEmpty()) line->addWidget(new QLabel(words));
        line->addWidget(m.captured(1) == QLatin1String("from") ? from : to);
        at = m.capturedEnd();
    }
    if (const QString words = pattern.mid(at).trimmed(); !words.isEmpty()) line->addWidget(new QLabel(words));
    line->addStretch(1);
    return row;
}

} // namespace

KolvDialog* showPrinterChooser(QWidget* context, const QList<PrinterEntry>& printers, int pageCount,
                               std::function<void(std::optional<PrintChoice>)> onDone) {
    const S& s = S::of(context);
    // A count of zero or less is treated as one page, which leaves out the page controls.
    pageCount = std::max(1, pageCount);
    auto* dialog = new KolvDialog(context);
    dialog->setObjectName(QStringLiteral("printerChooser"));
    dialog->setTitle(s.printDocument());

    dialog->body()->addWidget(sectionLabel(s.printerLabel()));
    // A drop-down list: Enter in it prints, arrows choose another printer.
    auto* choice = new QComboBox;
    choice->setObjectName(QStringLiteral("printerChoice"));
    for (const PrinterEntry& p : printers) choice->addItem(p.shownName());
    dialog->body()->addWidget(choice);
    auto* about = new QLabel;
    about->setObjectName(QStringLiteral("printerAbout"));
    about->setWordWrap(true);
    setTextStyle(about, kolv::TextStyle::bodySmall);
    dialog->body()->addWidget(about);
    auto showAbout = [about, printers, texts = &s](int i) {
        // An empty list reaches this with index 0 from the direct call below, and a list without a
        // selection reports -1.
        if (i >= 0 && i < printers.size()) about->setText(aboutPrinter(*texts, printers[i]));
    };
    // The default comes first and is chosen; without one, the first printer.
    showAbout(0);
    // The first item added already became current before this connection existed, hence the direct
    // call for the first text.
    QObject::connect(choice, &QComboBox::currentIndexChanged, about, showAbout);

    dialog->body()->addWidget(sectionLabel(s.printCopiesLabel()));
    auto* copies = new QSpinBox;
    copies->setObjectName(QStringLiteral("printCopies"));
    copies->setRange(1, kMostCopies);
    copies->setValue(1);
    dialog->body()->addWidget(copies, 0, Qt::AlignLeft);

    // A one-page document has no pages to choose.
    KolvSegmented* which = nullptr;
    QSpinBox* from = nullptr;
    QSpinBox* to = nullptr;
    if (pageCount > 1) {
        auto* pagesLabel = sectionLabel(s.printPagesLabel());
        pagesLabel->setObjectName(QStringLiteral("printPagesLabel"));
        dialog->body()->addWidget(pagesLabel);
        which = new KolvSegmented({s.printAllPages(), s.printSomePages()});
        which->setObjectName(QStringLiteral("printPages"));
        which->setCurrentIndex(0);
        dialog->body()->addWidget(which);
        from = pageBox(QStringLiteral("printFrom"), pageCount, 1);
        to = pageBox(QStringLiteral("printTo"), pageCount, pageCount);
        QWidget* range = rangeRow(s.printPageRangeTemplate(), from, to);
        range->setObjectName(QStringLiteral("printRange"));
        // Matches "all pages" being selected at the start; the boxes open when the second segment
        // is picked.
        range->setEnabled(false);
        dialog->body()->addWidget(range);
        // The two boxes never change each other: what is typed is what prints, put in order at Print.
        QObject::connect(which, &KolvSegmented::changed, range, [range](int i) { range->setEnabled(i == 1); });
    }

    auto* cancel = dialogButton(QStringLiteral("printerChooserCancel"), s.cancel(), kolv::ButtonKind::text);
    auto* print = dialogButton(QStringLiteral("printerChooserPrint"), s.printDocument(), kolv::ButtonKind::filled);
    dialog->actions()->addWidget(new AnswerRow(cancel, print));
    dialog->setMainButton(print);
    dialog->setCancelButton(cancel);
    print->setEnabled(!printers.isEmpty());

    // Shared because both handlers run after this function has returned.
    auto chosen = std::make_shared<std::optional<PrintChoice>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &KolvDialog::reject);
    QObject::connect(print, &QPushButton::clicked, dialog, [=] {
        const int index = choice->currentIndex();
        // A further click on a finished dialog must not alter the choice or accept again.
        if (dialog->isFinished() || index < 0 || index >= printers.size()) return;
        // From here on this name hides the drop-down list, so the index has to be read before it.
        PrintChoice choice;
        choice.queue = printers[index].name;
        copies->interpretText();
        choice.copies = copies->value();
        if (which && which->currentIndex() == 1) {
            // With keyboard tracking off, typed text is not yet the value; Enter can print while
            // the cursor is still in the box.
            from->interpretText();
            to->interpretText();
            // In a 10-page document, 8 and 3 become pages 3 to 8, while 1 and 10 leave `pages`
            // empty.
            const int first = std::min(from->value(), to->value());
            const int last = std::max(from->value(), to->value());
            // All the pages chosen is the whole document.
            if (first > 1 || last < pageCount) choice.pages = std::pair{first, last};
        }
        *chosen = choice;
        // Comes after the choice is stored, since finishing the dialog is what hands it on.
        dialog->accept();
    });
    QObject::connect(dialog, &KolvDialog::finished, dialog, [chosen, onDone](bool) {
        if (onDone) onDone(*chosen);
    });
    dialog->open();
    choice->setFocus();
    return dialog;
}

} // namespace varnoke
