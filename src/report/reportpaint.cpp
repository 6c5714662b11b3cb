/*
 * Turns a prepared report into Qt drawing. It converts page setups to and from QPageLayout, paints
 * one page's boxes onto any QPainter, scaled from 96-per-inch report units to a given resolution,
 * and drives that painter for an image and for a PDF. RenderPage and WritePdf both call PaintPage
 * and differ only in the device and in where the printable area starts. A PDF is built entirely in
 * memory and written to the file in one call at the end.
 */
#include "report/reportpaint.h"

#include <QBuffer>
#include <QPainter>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextOption>

#include "common/errors.h"
#include "common/fileio.h"

namespace silotherm::report {

namespace {

// The red channel is the low byte: 0x0000FF gives pure red and 0xFF0000 gives pure blue.
QColor ColourOf(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

QPageSize::PageSizeId PageIdOf(int code) {
    switch (code) {
        case kPaperLetter: return QPageSize::Letter;
        case kPaperLegal: return QPageSize::Legal;
        case kPaperA3: return QPageSize::A3;
        case kPaperA5: return QPageSize::A5;
        // Codes with no case here print as A4, matching the page setup's rule for unknown codes.
        default: return QPageSize::A4;
    }
}

int CodeOf(QPageSize::PageSizeId id) {
    switch (id) {
        case QPageSize::Letter: return kPaperLetter;
        case QPageSize::Legal: return kPaperLegal;
        case QPageSize::A3: return kPaperA3;
        case QPageSize::A5: return kPaperA5;
        // Other Qt paper sizes come back as A4, so a size chosen in a Qt dialog that has no code
        // here is stored as A4.
        default: return kPaperA4;
    }
}

}  // namespace

QPageLayout PageLayoutOf(const TPageSetup& s) {
    return QPageLayout(QPageSize(PageIdOf(s.PaperSize)), s.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(s.MarginLeft, s.MarginTop, s.MarginRight, s.MarginBottom), QPageLayout::Millimeter);
}

TPageSetup PageSetupOf(const QPageLayout& layout, const TPageSetup& base) {
    // Starting from the base keeps the fields a layout has no place for, such as the paper bin.
    TPageSetup s = base;
    s.PaperSize = CodeOf(layout.pageSize().id());
    s.Landscape = layout.orientation() == QPageLayout::Landscape;
    const QMarginsF m = layout.margins(QPageLayout::Millimeter);
    s.MarginLeft = m.left();
    s.MarginTop = m.top();
    s.MarginRight = m.right();
    s.MarginBottom = m.bottom();
    return s;
}

void PaintPage(QPainter& p, const TPreparedReport& report, size_t index, QPointF origin, double dpi) {
    if (index >= report.Pages.size()) return;
    // Device pixels per report unit: at 600 dpi, k = 6.25, so a 20-unit-high box is 125 pixels
    // tall.
    const double k = dpi / kUnitsPerInch;
    // Without a device, the target resolution itself is used, which leaves font sizes unscaled.
    const double deviceDpi = p.device() ? p.device()->logicalDpiY() : dpi;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QPen pen(Qt::black);
    // At 96 dpi this is 1 pixel; at 600 dpi it is 4.6875, about 0.75 of a unit, so lines keep the
    // same thickness on paper.
    pen.setWidthF(std::max(1.0, k * 0.75));
    for (const TBox& b : report.Pages[index].Boxes) {
        const QRectF r(origin.x() + b.X * k, origin.y() + b.Y * k, b.W * k, b.H * k);
        if (b.Fill != kNoFill) p.fillRect(r, ColourOf(b.Fill));
        if (b.Frames) {
            p.setPen(pen);
            if (b.Frames & kFrameLeft) p.drawLine(r.topLeft(), r.bottomLeft());
            if (b.Frames & kFrameTop) p.drawLine(r.topLeft(), r.topRight());
            if (b.Frames & kFrameRight) p.drawLine(r.topRight(), r.bottomRight());
            if (b.Frames & kFrameBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
        }
        // Fill and frames are drawn before this check, so boxes with no text still show as cells.
        if (b.Text.empty()) continue;
        QFont font(QString::fromStdString(b.Font.Family));
        // Point sizes are converted by the device's own dpi, so this rescales them to match the
        // box scale taken from `dpi`; when the two agree, the factor is 1.
        font.setPointSizeF(b.Font.Size * dpi / deviceDpi);
        font.setBold(b.Font.Bold);
        font.setHintingPreference(QFont::PreferNoHinting);
        p.setFont(font);
        p.setPen(ColourOf(b.TextColour));
        Qt::Alignment align = b.HAlignment == HAlign::Center ? Qt::AlignHCenter
                              : b.HAlignment == HAlign::Right ? Qt::AlignRight
                                                              : Qt::AlignLeft;
        align |= b.VAlignment == VAlign::Center ? Qt::AlignVCenter
                 : b.VAlignment == VAlign::Bottom ? Qt::AlignBottom
                                                  : Qt::AlignTop;
        QTextOption option(align);
        option.setWrapMode(QTextOption::WordWrap);
        // Text is kept 2 units in from the left and right frames, with no vertical inset.
        const QRectF inner = r.adjusted(2 * k, 0, -2 * k, 0);
        p.save();
        // The clip is the full box, so wrapped text that runs too long is cut at the box edge
        // instead of spilling into its neighbours.
        p.setClipRect(r);
        p.drawText(inner, QString::fromStdString(b.Text), option);
        p.restore();
    }
    p.restore();
}

QImage RenderPage(const TPreparedReport& report, size_t index, double dpi) {
    const TPageSetup& s = report.Page;
    // Pixels per millimetre: an A4 portrait page at 96 dpi is qRound(210 * 96 / 25.4) = 794 pixels
    // wide.
    const double k = dpi / kMmPerInch;
    QImage image(qRound(s.PageWidthMm() * k), qRound(s.PageHeightMm() * k), QImage::Format_RGB32);
    // Setting dots per metre makes the image's logical dpi equal `dpi`, which PaintPage reads back
    // for the font scale.
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Qt::white);
    QPainter p(&image);
    // The printable area starts at the margins, so the origin is shifted by them here; a landscape
    // page still uses the left and top margins as given.
    PaintPage(p, report, index, QPointF(s.MarginLeft * k, s.MarginTop * k), dpi);
    return image;
}

void WritePdf(const TPreparedReport& report, const std::string& path) {
    QBuffer buffer;
    // The PDF is produced in this buffer and reaches `path` only after painting has ended.
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(QString::fromStdString(report.Title));
        writer.setCreator(QStringLiteral("silotherm"));
        // At 600 dpi, PaintPage scales every box by 6.25 pixels per report unit.
        writer.setResolution(600);
        writer.setPageLayout(PageLayoutOf(report.Page));
        QPainter p;
        // Failing here throws before any file is written.
        if (!p.begin(&writer)) throw EFileError("PDF " + path + ": не удалось начать запись");
        const double dpi = writer.resolution();
        for (size_t i = 0; i < report.Pages.size(); ++i) {
            // The writer starts on its first page, so a new page is added only from the second one
            // on.
            if (i > 0) writer.newPage();
            // The painter's origin is the printable area's corner already.
            PaintPage(p, report, i, QPointF(0, 0), dpi);
        }
        // The painter and writer end with this scope, so the buffer is read only after both are
        // finished.
        p.end();
    }
    WriteFileAtomic(path, std::string_view(buffer.data().constData(), static_cast<size_t>(buffer.data().size())));
}

}  // namespace silotherm::report
