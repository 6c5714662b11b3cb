// The silo map ("Силос карта"): every silo on the board with the current
// temperature of each sensor and what the silo holds - crop, class,
// humidity, weight, loading date and operator. A4 landscape.
//
// Keeps its template and data set for the whole run, as the protocol does.
// Main thread; build only while no poll runs.
#pragma once

#include "report/reportparts.h"

namespace silotherm::report {

class TSiloMapReport {
public:
    TSiloMapReport();

    TPreparedReport Build(const TReportContext& ctx);

    TReportTemplate& Template() { return tpl_; }
    const TRecordSet& Data() const { return data_; }

private:
    TReportTemplate tpl_;
    TRecordSet data_;
};

// The columns from x = 16, each followed by a gap of 2: silo 60, address 50,
// n sensor columns of (P - 622) div n - 2, crop 100, class 70, humidity 80,
// weight 60, loading date 80, operator 70.
void LayoutSiloMapColumns(TReportTemplate& tpl, int n, int printableWidth);

// The loading date as "dd:mm:yy" (the time separator between the parts).
std::string LoadDateText(TDateTime loadData);

}  // namespace silotherm::report
