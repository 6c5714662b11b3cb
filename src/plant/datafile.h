// The data file (root "devices", ".dxml"): the measurement series of every
// sensor that has points.
//
//   <devices>
//     <device Addr No SilosName>                 one per suspension with points,
//       <tit No>                                 units in Addr order, then No;
//         <point time value unixtime />          one per sensor with points, one
//                                                per point in series order
//
// Values in the fixed notation of filevalues.h. The time is written from the
// point's unix time (whole seconds), so a file read back gives the same points:
// times to the second, values to the 15 significant digits written. A reader
// takes "time" and falls back to "unixtime" when the text does not parse
// (written in another regional format); "SilosName" is for people and is not
// read back.
//
// What the plant cannot hold (a settings file that says fewer units,
// suspensions or sensors than the file has) is read all the same, kept with
// the plant and written back unchanged by every save, in the file's order:
// fixing the settings brings it all back. Numbers beyond the largest plant
// there is (hardconfig.h), more sensors in a suspension than it can carry,
// and nesting deeper than device/tit/point are damage: the reading stops
// there, early, with the element and its line.
//
// Saving writes a temporary file beside the target, flushes it to the disk and
// renames it over the old file: a crash or a failed save leaves the old file
// whole. Loading reads the file block by block and one "device" element at a
// time, so memory stays small whatever the file's size. A file damaged part
// way loads what stood before the damage, reports the error and is kept aside
// under a dated name (damagedfile.h) before the next save can replace it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plant/pointseries.h"
#include "plant/seriessettings.h"

namespace silotherm {

class THardConfig;

// The elements of a data file outside the plant, with their points as the
// file held them. Made by LoadDataFile and never changed afterwards.
struct TKeptDataElements {
    struct Sensor {
        int64_t No;
        std::vector<TTITPoint> Points;
    };
    struct Device {
        int64_t Addr;
        int64_t No;
        std::string SilosName;  // written back for a suspension the plant lacks
        std::vector<Sensor> Sensors;  // by No
    };
    std::vector<Device> Devices;  // by Addr, then No
};

// "baza.dxml" in the executable's folder: the data file when none is set.
std::string DefaultDataFileName();

// Writes every sensor's points. Safe while a poll appends (it reads the
// series through their views). Throws EFileError; the old file stays whole.
void SaveDataFile(const THardConfig& plant, const std::string& path);

// What a save writes, taken in one quick pass on the thread that owns the
// plant: every suspension that has points, with its display name, and a View
// of each sensor's points, merged in file order with the kept elements
// outside the plant. Writing it touches nothing else of the plant, so
// it may run on another thread (a year of polls takes seconds to write) while
// polls append and the operator works; the plant must outlive the snapshot,
// and the retired storage its views hold is reclaimed after it is gone.
struct TDataFileSnapshot {
    struct Sensor {
        int64_t No;
        TPointSeries::View Points;
        // Instead of Points: a kept sensor's points (owned by Kept below).
        const std::vector<TTITPoint>* KeptPoints = nullptr;
    };
    struct Device {
        int64_t Addr;
        int64_t No;
        std::string SilosName;
        std::vector<Sensor> Sensors;
    };
    std::vector<Device> Devices;
    std::shared_ptr<const TKeptDataElements> Kept;
};

TDataFileSnapshot SnapshotDataFile(const THardConfig& plant);
// Throws EFileError; the old file stays whole.
void WriteDataFile(const TDataFileSnapshot& snapshot, const std::string& path);

struct DataLoadOptions {
    // Keep a file that could not be read whole under a dated name (off for
    // tools that only read).
    bool keepDamagedAside = true;
    // Put each device's "SilosName" into the silo (tools that have no layout
    // file to name the silos).
    bool readSilosNames = false;
    // Bytes read at a time (tests use small blocks to cross every boundary).
    size_t readBlockBytes = size_t{8} << 20;
    // When set, counts the bytes read from the file so far, for another
    // thread to show the progress of a long load.
    std::atomic<uint64_t>* bytesRead = nullptr;
};

struct DataLoadResult {
    bool fileFound = false;  // false: no such file, nothing read, no message
    int64_t devices = 0;     // device elements of the plant that were read
    int64_t sensors = 0;     // sensors whose series were replaced
    int64_t points = 0;
    // Outside the plant and kept: suspensions the plant lacks, sensors
    // (theirs and those beyond a suspension's sensors), their points.
    int64_t keptDevices = 0;
    int64_t keptSensors = 0;
    int64_t keptPoints = 0;
    // Why the reading stopped before the end (empty when read whole).
    std::string error;
    std::string keptAs;  // where the damaged file was kept, if it was
    // For the operator, as red message lines: "При чтении файла \"...\"
    // ошибка: ...", the kept file, and what lies outside the plant.
    std::vector<std::string> redLines;

    bool Whole() const { return fileFound && error.empty(); }
};

// Fills the series of the sensors named in the file (each one's series is
// replaced; sensors the file does not name keep theirs). Elements beyond the
// plant's counts go to plant.KeptData (replacing kept elements of the same
// numbers) and one red line says how much lies there. Throws EPollRunning
// while a poll runs; the file's problems are reported in the result, never
// thrown.
DataLoadResult LoadDataFile(THardConfig& plant, const std::string& path,
                            const SeriesSettings& settings, const DataLoadOptions& options = {});

// The red line of what a load kept outside the plant.
std::string KeptOutsideLine(const std::string& path, const DataLoadResult& result);

// The counts a plant needs for the file: the largest "Addr", device "No" and
// sensor "No" (-1 when there is none), without reading the points' values.
struct DataFileExtent {
    bool fileFound = false;
    int64_t maxAddr = -1;
    int64_t maxNo = -1;
    int64_t maxSensor = -1;
    std::string error;  // empty when read whole
};
DataFileExtent ScanDataFile(const std::string& path);

// For tools that have only the file: a plant just large enough for it (within
// the largest plant there is; a file beyond it is refused there) with the
// file loaded into it. `plant` has no units when the file holds no device.
struct SizedDataLoad {
    std::unique_ptr<THardConfig> plant;
    DataLoadResult result;
};
SizedDataLoad LoadDataFileSized(const std::string& path, const SeriesSettings& settings,
                                const DataLoadOptions& options);

}  // namespace silotherm
