/*
 * Runs LoadDataFile on a std::jthread and reports back on the owner's thread through a queued
 * invokeMethod. Load first finishes any previous load, then resets the result and the byte
 * counter, records the file size for Progress and bumps generation_. Either the queued end or an
 * earlier Wait calls Finish. Finish joins the thread and hands result_ to done exactly once.
 */
#include "app/dataloader.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "plant/hardconfig.h"

namespace silotherm {

TDataLoader::~TDataLoader() {
    // Only joins; the pending done_ is never called here.
    if (thread_.joinable()) thread_.join();
}

void TDataLoader::Load(THardConfig& plant, std::string path, const SeriesSettings& settings, Done done) {
    // The previous load's done runs with its own result before result_ is reset for this one.
    Wait();
    running_ = true;
    done_ = std::move(done);
    result_ = {};
    bytesRead_.store(0, std::memory_order_relaxed);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // If the size cannot be read, fileBytes_ stays 0, and Progress then reports 0 for the whole
    // load.
    fileBytes_ = error ? 0 : static_cast<uint64_t>(size);
    const uint64_t generation = ++generation_;
    thread_ = std::jthread([this, &plant, path = std::move(path), &settings, generation] {
        DataLoadOptions options;
        options.bytesRead = &bytesRead_;
        try {
            result_ = LoadDataFile(plant, path, settings, options);
        } catch (const std::exception& e) {
            // A thrown error becomes a red line of the result, so done still receives a result
            // rather than nothing.
            result_.redLines.push_back(e.what());
        }
        QMetaObject::invokeMethod(
            this, [this, generation] {
                // A false running_ means Wait already finished this load. A different generation
                // means a later Load has started, so this late end is ignored.
                if (running_ && generation == generation_) Finish();
            },
            Qt::QueuedConnection);
    });
}

void TDataLoader::Wait() {
    if (running_) Finish();
}

double TDataLoader::Progress() const {
    if (!running_ || fileBytes_ == 0) return 0;
    // Clamped at 1. For example, 1.2 MB read against a 1 MB size shows 1.0.
    return std::min(1.0, static_cast<double>(bytesRead_.load(std::memory_order_relaxed)) /
                             static_cast<double>(fileBytes_));
}

void TDataLoader::Finish() {
    // The join comes first, so result_ is complete before done reads it. running_ is cleared
    // before done runs, so a done that calls Load does not re-enter Finish.
    thread_.join();
    running_ = false;
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(result_);
}

}  // namespace silotherm
