// Keeping a damaged layout or data file before the program overwrites it.
//
// A file that could not be read whole would otherwise be replaced by the next
// save with only the part that was read. It is kept beside itself under a
// dated name, "<stem>.damaged-yyyy-mm-dd_hh-nn-ss<ext>" (baza.dxml becomes
// baza.damaged-2025-03-01_10-20-30.dxml, so the data file dialog still offers
// it): a hard link when the file system allows one (instant, no space), a copy
// otherwise. The original stays where it was.
#pragma once

#include <string>
#include <vector>

#include "common/datetime.h"

namespace silotherm {

// The name the file is kept under at `when`.
std::string DamagedFileName(const std::string& path, TDateTime when);

// Keeps the file; returns the name it is kept under (with "-2", "-3"... when
// that name is taken). Throws EFileError.
std::string KeepDamagedFile(const std::string& path, TDateTime when = Now());

// Keeps the file the same way under "<stem>.previous-yyyy-mm-dd_hh-nn-ss<ext>"
// before it is replaced by one that holds much less (a layout without
// silos). Throws EFileError.
std::string KeepPreviousFile(const std::string& path, TDateTime when = Now());

// The red line that reports a kept file: "Повреждённый файл \"<path>\"
// сохранён как \"<kept>\"".
std::string KeptFileLine(const std::string& path, const std::string& kept);

// Keeps the file and adds the red line that reports it, or the reason it
// could not be kept, to redLines. Returns the kept name, or empty.
std::string KeepDamagedFileReporting(const std::string& path, std::vector<std::string>& redLines);

}  // namespace silotherm
