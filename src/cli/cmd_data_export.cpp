/*
 * Writes every stored point of a data file as CSV rows of unit, suspension, silo name, sensor,
 * date-time, unix time and value. The file is loaded through LoadDataFileForTool, and rows are
 * built in one string. That string is handed in pieces to a Sink, which writes to standard output
 * or to an AtomicFileWriter committed at the end. The exit code comes from ReportDataLoad, so a
 * file that loaded only in part still has what was read exported, but the command exits with
 * failure.
 */
#include <cstdio>
#include <memory>
#include <string>

#include "cli_common.h"
#include "commands.h"
#include "common/datetime.h"
#include "common/fileio.h"
#include "data_tool.h"
#include "plant/filevalues.h"
#include "plant/hardconfig.h"

namespace silotherm::cli {

namespace {

// RFC 4180: a field with a comma, a quote or a line break is quoted, its
// quotes doubled.
void AppendField(std::string& out, const std::string& field) {
    // A field without special characters is appended unchanged. The name A,B is written as "A,B",
    // and a"b becomes "a""b".
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// Where the rows go: standard output, or a file written beside and renamed.
class Sink {
public:
    // An empty path means standard output. Otherwise the file writer is created now, before any
    // row is built.
    explicit Sink(const std::string& path) {
        if (!path.empty()) file_ = std::make_unique<AtomicFileWriter>(path);
    }
    void Write(const std::string& text) {
        if (file_) {
            file_->Write(text);
        } else if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
            throw EFileError("Ошибка записи в стандартный вывод");
        }
    }
    // Must be called once after the last Write. It commits the file, or flushes standard output
    // and reports a failed flush.
    void Finish() {
        if (file_) file_->Commit();
        else if (std::fflush(stdout) != 0) throw EFileError("Ошибка записи в стандартный вывод");
    }

private:
    std::unique_ptr<AtomicFileWriter> file_;
};

}  // namespace

// data-export FILE [--csv OUT]: every point as CSV for spreadsheets, numbers
// 1-based as the operator sees them, a decimal point, no value for -999.
int CmdDataExport(const Args& args) {
    const Options opt = ParseOptions(args, {"--csv"}, {});
    if (opt.positional.size() != 1) throw UsageError("нужен один файл данных");
    const SizedDataLoad load = LoadDataFileForTool(opt.positional[0]);
    Sink sink(opt.Get("--csv"));
    // Rows end in CRLF, as RFC 4180 lays out.
    std::string out = "unit,suspension,silo name,sensor,date-time,unix time,value\r\n";
    for (const auto& unit : load.plant->Units())
        for (const auto& silo : unit->Silos()) {
            // Unit address and silo number are shown 1-based: Addr 0 and No 2 give "1,3,".
            std::string prefix = std::to_string(unit->Addr + 1) + "," + std::to_string(silo->No + 1) + ",";
            AppendField(prefix, silo->DisplayName());
            prefix += ',';
            for (const auto& tit : silo->Sensors()) {
                const std::string sensor = std::to_string(tit->No + 1) + ",";
                const TPointSeries::View v = tit->Points().Read();
                for (int64_t k = 0; k < v.ChunkCount(); ++k) {
                    for (const TStoredPoint& p : v.Chunk(k)) {
                        out += prefix;
                        out += sensor;
                        out += FormatDateTime("dd.mm.yyyy hh:nn:ss", UnixToDateTime(p.UnixTime()),
                                              MachineNotation());
                        out += ',';
                        out += std::to_string(p.UnixTime());
                        out += ',';
                        // A kNoValue point leaves the value field empty, so its row ends in a
                        // comma.
                        if (p.Value() != kNoValue) {
                            const size_t at = out.size();
                            AppendFileFloat(out, p.Value());
                            // Only the characters AppendFileFloat just added are scanned. Any
                            // decimal comma it wrote becomes a point, while the commas separating
                            // fields stay.
                            for (size_t i = at; i < out.size(); ++i)
                                if (out[i] == ',') out[i] = '.';
                        }
                        out += "\r\n";
                    }
                    // After each chunk the buffer is handed on once it passes 1 MiB, so memory
                    // stays bounded however many points the file holds.
                    if (out.size() > (size_t{1} << 20)) {
                        sink.Write(out);
                        out.clear();
                    }
                }
            }
        }
    // The remainder, possibly only the header, is written before Finish commits or flushes.
    sink.Write(out);
    sink.Finish();
    return ReportDataLoad(load.result);
}

}  // namespace silotherm::cli
