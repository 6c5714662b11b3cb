// The calculation procedure in the settings file, and the bounds every
// procedure the program takes must keep.
//
// Storage: "Cтрок в процедуре" (its first letter the Latin C, 0x43) holds the
// number of lines; line i (from 0) is "Процедура<i>" = "." + the line, so that
// empty lines and leading blanks survive the trimming of values.
//
// The default procedure belongs to a fresh installation only: a file without
// any procedure key, or with the count 0 (what an emptied editor leaves).
// A file that holds a procedure the program cannot read back whole - lines
// missing under the count, lines without a count (or with the count under the
// Cyrillic spelling), a count that is no number, a procedure beyond the bounds
// - is damaged: falling back to the default would give plausible but wrong
// temperatures, so the damage is carried to the caller, who says so and polls
// nothing with it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace silotherm {

class IniFile;

// A real procedure is a few dozen short lines; a text far beyond that is a
// damaged file or an attack (a 10 MB text made one poll take minutes and
// gigabytes), refused whole instead of cut.
inline constexpr size_t kMaxProcedureLines = 1000;
inline constexpr size_t kMaxProcedureLineLength = 500;  // characters

// The text's lines: CR LF, LF or a lone CR ends a line; a line break at the
// very end adds no empty line.
std::vector<std::string> SplitProcedureLines(const std::string& text);

// Empty when the text keeps the bounds; otherwise the message that says which
// bound it breaks.
std::string ProcedureBoundsError(const std::string& text);

struct StoredProcedure {
    // Lines joined with CR LF. The default procedure when none is stored;
    // when damaged, the lines that could be read (missing ones empty), or
    // nothing when the procedure breaks the bounds.
    std::string Text;
    // Empty when the procedure is whole; otherwise the red line that says
    // what is wrong with it.
    std::string Damage;
};

StoredProcedure ReadProcedure(const IniFile& ini);
void WriteProcedure(IniFile& ini, const std::string& text);

}  // namespace silotherm
