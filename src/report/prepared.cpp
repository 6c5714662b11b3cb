/*
 * Maps paper codes to sizes in mm, swaps width and height for landscape, and turns the page size
 * less its margins into whole units.
 */
#include "report/prepared.h"

#include <cmath>

namespace silotherm::report {

// Any code not listed, A4 included, gives 210 x 297 mm.
void PaperSizeMm(int code, double& width, double& height) {
    switch (code) {
        case kPaperLetter: width = 215.9; height = 279.4; return;
        case kPaperLegal: width = 215.9; height = 355.6; return;
        case kPaperA3: width = 297; height = 420; return;
        case kPaperA5: width = 148; height = 210; return;
        default: width = 210; height = 297; return;
    }
}

double TPageSetup::PageWidthMm() const {
    double w, h;
    PaperSizeMm(PaperSize, w, h);
    return Landscape ? h : w;
}

double TPageSetup::PageHeightMm() const {
    double w, h;
    PaperSizeMm(PaperSize, w, h);
    return Landscape ? w : h;
}

int TPageSetup::PrintableWidth() const {
    // The 1e-6 stops a value that should be whole, but comes out just under it, from losing a unit
    // in floor. Margins wider than the page give a negative width.
    return static_cast<int>(std::floor(MmToUnits(PageWidthMm() - MarginLeft - MarginRight) + 1e-6));
}

int TPageSetup::PrintableHeight() const {
    return static_cast<int>(std::floor(MmToUnits(PageHeightMm() - MarginTop - MarginBottom) + 1e-6));
}

size_t TPreparedReport::BoxCount() const {
    size_t n = 0;
    for (const auto& p : Pages) n += p.Boxes.size();
    return n;
}

}  // namespace silotherm::report
