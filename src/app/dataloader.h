// Reads the data file on a thread of its own. A year of hourly polls of a
// full plant takes over a second to read; at start-up the window shows at
// once and the measurements arrive behind it.
//
// Threads. Load, Wait, Progress and the destructor run on the main thread.
// While a load runs, the loader's thread is the one writer of every sensor's
// series, readings and current value (it replaces them as the file names
// them); the main thread may read what the series publish (the board's
// bands, a graph), but writes no point, no reading and nothing of the
// plant's structure, and starts no poll, until the load is over. The plant
// and the settings given to Load must outlive it (Wait before either is
// replaced). `done` runs on the main thread once per load with the result:
// queued when the reading ends, or at once from Wait.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "plant/datafile.h"

namespace silotherm {

class THardConfig;

class TDataLoader : public QObject {
public:
    using Done = std::function<void(const DataLoadResult& result)>;

    explicit TDataLoader(QObject* parent = nullptr) : QObject(parent) {}
    // Waits for a running load; its `done` is not called any more.
    ~TDataLoader() override;

    // A load still running is finished first.
    void Load(THardConfig& plant, std::string path, const SeriesSettings& settings, Done done);
    bool Busy() const { return running_; }
    // Finishes a running load now: waits for the reading and runs its `done`.
    void Wait();
    // How far the running load has read, 0..1 (0 when the size is unknown).
    double Progress() const;

private:
    void Finish();

    std::jthread thread_;
    DataLoadResult result_;  // written by the thread; read after the join
    std::atomic<uint64_t> bytesRead_{0};
    uint64_t fileBytes_ = 0;
    Done done_;
    bool running_ = false;
    uint64_t generation_ = 0;  // tells a late queued end from the current one
};

}  // namespace silotherm
