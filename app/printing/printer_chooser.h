#pragma once

#include "printing/cups_job.h"

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace varnoke {

class KolvDialog;

// What the person chose in the printer chooser.
struct PrintChoice {
    QString queue;
    int copies = 1;
    std::optional<std::pair<int, int>> pages;  // from-to, from 1; none: all
};

// The program's own printer chooser, a kit dialog in the shop's language: the printers as the
// print worker read them (the default first and chosen), the copies and the pages of a document
// of `pageCount` pages. It asks nothing of the print system itself. `onDone` gets the choice on
// Print, none on Cancel.
KolvDialog* showPrinterChooser(QWidget* context, const QList<PrinterEntry>& printers, int pageCount,
                               std::function<void(std::optional<PrintChoice>)> onDone);

} // namespace varnoke
