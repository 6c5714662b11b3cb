// How a silo's name fits into a board cell. The cell font is bold, 16 pixels
// high; a name longer than three characters makes the board try "WWWW" in
// the column and, when that does not fit, draws it in a smaller font, cut to
// three characters and ".." when it is longer than four. The tooltip always
// has the whole name.
#pragma once

#include <QFont>
#include <QString>

namespace silotherm {

// Bold Tahoma 16 px; a bold sans-serif of the same size where Tahoma is missing.
QFont BoardCellFont();

// The cell font made one pixel smaller at a time until "WWWW" fits into the
// column width less 10 pixels; the cell font itself when it fits already.
QFont ReducedCellFont(const QFont& cellFont, int colWidth);

struct CellText {
    QString text;
    bool reduced = false;  // drawn in the reduced font
};

// The text of a cell: `needsReduction` says whether the reduced font of the
// column differs from the cell font.
CellText CellTextFor(const QString& name, bool needsReduction);

}  // namespace silotherm
