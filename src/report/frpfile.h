// Saved prepared reports (".frp"): the laid-out pages as XML, so that a
// protocol printed today can be printed again the same way years later.
//
//   <silotherm-report format="silotherm-prepared-report" version="1" title="...">
//     <page-setup paper="9" landscape="0" bin="0" left="5" top="5" right="5" bottom="5"/>
//     <page>
//       <box x="16" y="0" w="89" h="35" band="1" record="-1" font="Arial" size="10"
//            bold="1" colour="0" fill="16777215" frames="15" halign="1" valign="1">Силос</box>
//       ...
//     </page>
//   </silotherm-report>
//
// Units and colours as in prepared.h; "fill" is absent for no fill;
// band 0 title, 1 page header, 2 data, 3 page footer; halign/valign
// 0 left/top, 1 centre, 2 right/bottom; frames: 1 left, 2 top, 4 right,
// 8 bottom. A reader of version 1 refuses a greater version.
//
// Files come from anywhere (a mail, a share), so the reader is bounded: the
// file size, the number of pages and boxes, a box's text length and every
// number's range are checked, and whatever fails gives EReportFileError with
// a Russian message naming the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "report/prepared.h"

namespace silotherm::report {

class EReportFileError : public Exception {
public:
    explicit EReportFileError(const std::string& message) : Exception(message) {}
};

inline constexpr char kReportFormatName[] = "silotherm-prepared-report";
inline constexpr int kReportFormatVersion = 1;
inline constexpr uint64_t kMaxReportFileBytes = 64ull << 20;
inline constexpr size_t kMaxReportPages = 10000;
inline constexpr size_t kMaxReportBoxes = 1'000'000;
inline constexpr size_t kMaxBoxTextChars = 4096;

std::string SerializePreparedReport(const TPreparedReport& report);
// Throws EReportFileError naming `fileName` in its message.
TPreparedReport ParsePreparedReport(std::string_view data, const std::string& fileName);

// Written through a temporary file and renamed (fileio.h); EFileError.
void SavePreparedReport(const TPreparedReport& report, const std::string& path);
// EReportFileError for anything that is not a readable report of ours.
TPreparedReport LoadPreparedReport(const std::string& path);

}  // namespace silotherm::report
