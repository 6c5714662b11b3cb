// Lays a template and a record set out into pages for the template's page
// setup: the title band at the top of page 1, the page header on every page,
// one data band per record while it fits above the page footer, the footer
// at the foot of every page.
#pragma once

#include <functional>

#include "report/prepared.h"
#include "report/recordset.h"
#include "report/reporttemplate.h"

namespace silotherm::report {

// Called for every box of an object with a CellField: sets the box's text,
// fill and font from the record's value (the report's cell rule).
using TCellRule = std::function<void(const TReportObject& object, const TRecordSet& data, size_t record,
                                     TBox& box)>;

TPreparedReport LayoutReport(const TReportTemplate& tpl, const TRecordSet& data, const TCellRule& rule);

// "[Field]" replaced by the record's display text (record < 0: no record,
// fields print empty), "[PAGE#]" by the page number; other text is kept.
std::string ExpandText(std::string_view text, const TRecordSet& data, long record, int page);

}  // namespace silotherm::report
