// A prepared report: the laid-out pages as plain boxes. The layout makes it
// once; the preview, the printer, the PDF, RTF and text exporters and the
// saved-report file only read it.
//
// Units: report units of 1/96 inch (a design pixel). Box positions are
// relative to the top-left corner of the page's printable area (inside the
// margins). Colours are 0x00BBGGRR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace silotherm::report {

inline constexpr double kUnitsPerInch = 96.0;
inline constexpr double kMmPerInch = 25.4;
inline double MmToUnits(double mm) { return mm * kUnitsPerInch / kMmPerInch; }
inline double UnitsToMm(double units) { return units * kMmPerInch / kUnitsPerInch; }

// Paper sizes by the codes a Windows workstation stores for them.
enum PaperCode : int { kPaperLetter = 1, kPaperLegal = 5, kPaperA3 = 8, kPaperA4 = 9, kPaperA5 = 11 };

struct TPageSetup {
    int PaperSize = kPaperA4;  // PaperCode; unknown codes are taken as A4
    bool Landscape = false;
    int Bin = 0;               // the printer's paper source, kept as given
    // Margins in millimetres.
    double MarginLeft = 5, MarginTop = 5, MarginRight = 5, MarginBottom = 5;

    // The paper as it lies (landscape swaps the sides), millimetres.
    double PageWidthMm() const;
    double PageHeightMm() const;
    // The printable area in whole report units (rounded down).
    int PrintableWidth() const;
    int PrintableHeight() const;
};

// Width and height of a paper code in portrait, millimetres.
void PaperSizeMm(int code, double& width, double& height);

// Frame lines of a box.
enum FrameLine : uint8_t { kFrameLeft = 1, kFrameTop = 2, kFrameRight = 4, kFrameBottom = 8, kFrameAll = 15 };
enum class HAlign : uint8_t { Left, Center, Right };
enum class VAlign : uint8_t { Top, Center, Bottom };
enum class BandKind : uint8_t { Title, PageHeader, Data, PageFooter };

inline constexpr uint32_t kNoFill = 0xFFFFFFFFu;

struct TFontSpec {
    std::string Family = "Arial";
    double Size = 10;  // points
    bool Bold = false;
    bool operator==(const TFontSpec&) const = default;
};

struct TBox {
    double X = 0, Y = 0, W = 0, H = 0;
    std::string Text;  // lines separated by '\n'
    TFontSpec Font;
    uint32_t TextColour = 0;
    uint32_t Fill = kNoFill;
    uint8_t Frames = 0;
    HAlign HAlignment = HAlign::Left;
    VAlign VAlignment = VAlign::Center;
    BandKind Band = BandKind::Data;
    int32_t Record = -1;  // the record a data band printed; -1 elsewhere
};

struct TPreparedPage {
    std::vector<TBox> Boxes;
};

struct TPreparedReport {
    std::string Title;  // the document title ("Протокол температур")
    TPageSetup Page;
    std::vector<TPreparedPage> Pages;

    size_t BoxCount() const;
};

}  // namespace silotherm::report
