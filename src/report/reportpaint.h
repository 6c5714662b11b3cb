// Painting prepared pages with Qt: on a printer, an image or a PDF. No
// widgets; the preview page (src/views) and the command-line tool use it.
//
// Whatever thread paints owns the painter; the report is only read.
#pragma once

#include <string>

#include <QImage>
#include <QPageLayout>

#include "report/prepared.h"

class QPainter;

namespace silotherm::report {

// The page, its orientation and margins as Qt describes them.
QPageLayout PageLayoutOf(const TPageSetup& setup);
// The page setup a Qt page layout describes (the bin is kept from `base`).
TPageSetup PageSetupOf(const QPageLayout& layout, const TPageSetup& base);

// Paints page `index` with the printable area's top-left corner at `origin`
// (device pixels) at `dpi` device pixels per inch.
void PaintPage(QPainter& painter, const TPreparedReport& report, size_t index, QPointF origin, double dpi);

// The whole sheet of page `index` on white, at `dpi`.
QImage RenderPage(const TPreparedReport& report, size_t index, double dpi);

// The report as PDF (a page per page), written through a temporary file
// and renamed; EFileError when it cannot be written.
void WritePdf(const TPreparedReport& report, const std::string& path);

}  // namespace silotherm::report
