// What data-stats and data-export share: reading a data file without a
// configured plant, and reporting a file that was not read whole.
#pragma once

#include <string>

#include "plant/datafile.h"

namespace silotherm::cli {

// A plant just large enough for the file, the file loaded into it with the
// silo names the file gives; nothing is created beside the file. Throws when
// there is no such file.
SizedDataLoad LoadDataFileForTool(const std::string& path);

// After the command's output: the reading's error on stderr and exit code 1
// when the file was not read whole, else 0.
int ReportDataLoad(const DataLoadResult& result);

}  // namespace silotherm::cli
