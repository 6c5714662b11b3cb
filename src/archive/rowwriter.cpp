/*
 * Formats the red message line for a row the database refused: silo, addresses, local time, then
 * the database's error text.
 */
#include "archive/rowwriter.h"

#include "common/datetime.h"

namespace silotherm {

std::string RefusedRowLine(const TArchiveRow& row, const std::string& error) {
    return "Экспорт: строка не записана (" + *row.Name + ", МБ " + std::to_string(row.DevAddr) + ", ТП " +
           std::to_string(row.DevNo) + ", ТД " + std::to_string(row.TIT) + ", " +
           FormatDateTime("dd.mm.yyyy hh:nn:ss", row.FixTime) + "): " + error;
}

}  // namespace silotherm
