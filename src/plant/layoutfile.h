// The silo-building layout file (root "silobins"): the board's buildings, the
// silos placed in them with each silo's own data, and every placed sensor's
// corrections.
//
//   <silobins>
//     <silobin No binname Row Col Left Top HeighTD BinColW>   one per building, board order
//       <silos Row Col Addr No SilosName SilosLabel LoadData LoadDataUnix
//              TypeCorn ClassCorn Weight Wet OperName>        one per occupied cell
//         <tit No Tk Mult Off InUse/>                          one per sensor
//
// ("Weight" carries the moisture and "Wet" the mass.) Values in the fixed
// notation of filevalues.h. Saved through a temporary file renamed over the
// old one, so a failed save leaves the old file whole.
//
// Reading never loses the operator's board: a bad silo or sensor element is
// skipped with a red line instead of ending the reading, and a file that was
// not taken whole (malformed, unreadable, or with skipped elements) is kept
// aside under a dated name (damagedfile.h) before the board can be saved over
// it. A missing file is an empty layout without a message.
//
// What was read but cannot be placed (building elements beyond the board's
// buildings, silo elements whose unit, suspension or cell is not there,
// sensor elements beyond a silo's sensors) is kept with the board and
// written back unchanged by every save: a settings file that says fewer
// buildings or a smaller plant loses nothing, and fixing it brings all back.
// A layout with more buildings, silos or sensors than any board has, or
// nested deeper than the format, is refused before it is parsed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace silotherm {

class TSiloBoard;

// "SiloBins.xml" in the executable's folder.
std::string DefaultLayoutFileName();

struct LayoutSaveOptions {
    // A file that holds silos replaced by a layout that holds none is kept
    // aside first (KeepPreviousFile), with a red line. Off when the operator
    // was asked and agreed.
    bool keepReplacedAside = true;
};

struct LayoutSaveResult {
    std::string keptAs;  // where the replaced file was kept, if it was
    std::vector<std::string> redLines;
};

// Throws EFileError (the old file stays as it was), also when a replaced
// file with silos could not be kept aside.
LayoutSaveResult SaveLayout(const TSiloBoard& board, const std::string& path,
                            const LayoutSaveOptions& options = {});

// Whether a save of the board would write any silo element (its own or
// kept), and whether the file at path holds one (a file that cannot be
// read counts as holding some): a save that would turn the second into a
// layout without silos is asked about first.
bool BoardLayoutHoldsSilos(const TSiloBoard& board);
bool LayoutFileHoldsSilos(const std::string& path);

struct LayoutLoadOptions {
    // Keep a file that was not taken whole under a dated name (off for tools
    // and tests that must not create files).
    bool keepDamagedAside = true;
};

struct LayoutLoadResult {
    bool fileFound = false;  // false: no file, every building 1 x 8, no message
    bool wellFormed = false; // the file was read as XML
    int binsFilled = 0;      // buildings that had an element
    int silosPlaced = 0;
    int elementsSkipped = 0; // bad silo and sensor elements
    // Kept to be written back: buildings beyond the board's, silos that
    // could not be placed, sensors beyond their silo's.
    int keptBins = 0;
    int keptSilos = 0;
    int keptSensors = 0;
    std::string keptAs;      // where the damaged file was kept, if it was
    // For the operator, as red message lines, in order.
    std::vector<std::string> redLines;
};

// Fills the board's buildings (and the placed silos and sensors) from the
// file: the i-th child element of the root fills the i-th building; each
// building is emptied first and one without an element gets 1 row and 8
// columns. Never throws for the file's content; the red lines say what was
// not taken. Throws EPollRunning while a poll runs (the poll reads the
// sensors' corrections).
LayoutLoadResult LoadLayout(TSiloBoard& board, const std::string& path,
                            const LayoutLoadOptions& options = {});

// The main window's caption showing a file: the title (the caption before
// " | ", if it already shows a file, without trailing blanks), " | ", the name.
std::string CaptionWithFile(std::string_view caption, std::string_view fileName);

}  // namespace silotherm
