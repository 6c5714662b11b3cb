// Arbitrary bytes as a silo-building layout file and as a data file: the
// readers must never crash, hang or throw for a file's content (they report
// it), and what they load must stay a valid board and ordered series.
// The first byte chooses the reader and the data file's read block size.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "plant/datafile.h"
#include "plant/hardconfig.h"
#include "plant/layoutfile.h"
#include "plant/siloboard.h"

namespace {

// The input as a file without touching the disk.
const std::string& InputFile(const uint8_t* data, size_t size) {
    static const int fd = ::memfd_create("silotherm-fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace silotherm;
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const std::string& path = InputFile(data + 1, size - 1);
    THardConfig plant(3, 4, 3);
    if (mode & 1) {
        TSiloBoard board(plant);
        board.CreateBins(3);
        LoadLayout(board, path, {false});
        for (const auto& bin : board.Bins()) {
            if (bin->RowCount() < 1 || bin->ColCount() < 1) std::abort();
            bin->ForEachSilo([](int, int, TSilos&) {});
        }
        board.ResolveOverlaps();
        board.BoardSilos();
        // What a save writes, the kept elements with the board's own.
        BoardLayoutHoldsSilos(board);
    } else {
        SeriesSettings settings;
        settings.AveragingPeriod = (mode >> 1) & 1 ? 30 : 0;
        DataLoadOptions options{false, true, size_t{16} << ((mode >> 2) & 15)};
        LoadDataFile(plant, path, settings, options);
        for (const auto& unit : plant.Units())
            for (const auto& silo : unit->Silos())
                for (const auto& tit : silo->Sensors()) {
                    const TPointSeries::View v = tit->Points().Read();
                    for (int64_t i = 1; i < v.Count(); ++i)
                        if (v[i].Time() < v[i - 1].Time()) std::abort();
                }
        // A save writes the plant's and the kept elements in the file's
        // order, each once.
        const TDataFileSnapshot shot = SnapshotDataFile(plant);
        for (size_t i = 0; i < shot.Devices.size(); ++i) {
            const auto& d = shot.Devices[i];
            if (i > 0 && std::pair(shot.Devices[i - 1].Addr, shot.Devices[i - 1].No) >= std::pair(d.Addr, d.No))
                std::abort();
            for (size_t k = 1; k < d.Sensors.size(); ++k)
                if (d.Sensors[k - 1].No >= d.Sensors[k].No) std::abort();
        }
    }
    return 0;
}
