// Plain-text export of a prepared report, UTF-8: the title lines, the column
// header once, then one line per record with the columns aligned (blanks,
// counted in characters); page headers repeated on later pages and page
// footers are left out, as a text file has no pages.
#pragma once

#include <string>

#include "report/prepared.h"

namespace silotherm::report {

std::string ExportText(const TPreparedReport& report);

}  // namespace silotherm::report
