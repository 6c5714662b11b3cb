// A banded page template: a title on the first page, a page header on every
// page, one data band per record and a page footer; text objects with
// position, size, font, frame lines and fill, found by name and created or
// removed while the program runs.
//
// Object text may hold "[Field]" (the current record's field) and "[PAGE#]"
// (the page number). Positions are in report units (1/96 inch) in the
// template's own design coordinates: x from the left edge of the printable
// area, y from the top of the design page; an object belongs to the band
// whose vertical span holds it and keeps its offset from the band's top.
//
// Main thread (or the one thread that builds a report).
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/prepared.h"

namespace silotherm::report {

struct TReportObject {
    std::string Name;
    double X = 0, Y = 0, W = 0, H = 0;
    std::string Text;
    TFontSpec Font;
    uint32_t TextColour = 0;
    uint32_t Fill = kNoFill;
    uint8_t Frames = 0;
    HAlign HAlignment = HAlign::Left;
    VAlign VAlignment = VAlign::Center;
    bool Visible = true;
    // The record field whose value this object prints through the report's
    // cell rule (empty: plain text substitution).
    std::string CellField;
};

struct TBand {
    BandKind Kind = BandKind::Data;
    double Top = 0;
    double Height = 0;
    std::vector<TReportObject> Objects;
};

class TReportTemplate {
public:
    std::string Title;
    TPageSetup Page;
    // A deque: a band added later never moves the bands already there.
    std::deque<TBand> Bands;

    TBand& AddBand(BandKind kind, double top, double height);
    // The first band of that kind, or none.
    TBand* FindBand(BandKind kind);
    const TBand* FindBand(BandKind kind) const;

    TReportObject* Find(std::string_view name);
    const TReportObject* Find(std::string_view name) const;
    // A copy of `source` named `name`, in the band that holds the source.
    // None when the source does not exist; the existing object when one of
    // that name is already there.
    TReportObject* CreateCopy(std::string_view source, std::string_view name);
    // False when there is no such object.
    bool Remove(std::string_view name);
    size_t ObjectCount() const;
};

}  // namespace silotherm::report
