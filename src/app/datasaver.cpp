/*
 * Writes a data-file snapshot with WriteDataFile on a std::jthread, following the same scheme as
 * TDataLoader. Save finishes any earlier save and bumps generation_. The thread's queued end or an
 * earlier Wait calls Finish, which joins and passes error_ to done. error_ is empty when the write
 * succeeded.
 */
#include "app/datasaver.h"

#include <exception>
#include <memory>

namespace silotherm {

TDataSaver::~TDataSaver() {
    if (thread_.joinable()) thread_.join();
}

void TDataSaver::Save(TDataFileSnapshot snapshot, std::string path, Done done) {
    Wait();
    running_ = true;
    done_ = std::move(done);
    error_.clear();
    const uint64_t generation = ++generation_;
    // The snapshot goes with the thread: its views are released there, when
    // the write is over.
    auto shot = std::make_shared<TDataFileSnapshot>(std::move(snapshot));
    thread_ = std::jthread([this, shot, path = std::move(path), generation] {
        try {
            WriteDataFile(*shot, path);
        } catch (const std::exception& e) {
            error_ = e.what();
        }
        shot->Devices.clear();
        QMetaObject::invokeMethod(
            this, [this, generation] {
                // Skips an end whose save Wait already finished, or whose generation a later Save
                // has replaced.
                if (running_ && generation == generation_) Finish();
            },
            Qt::QueuedConnection);
    });
}

void TDataSaver::Wait() {
    if (running_) Finish();
}

void TDataSaver::Finish() {
    thread_.join();
    running_ = false;
    // done_ is moved out and running_ cleared before the call, so a done that calls Save starts a
    // fresh save.
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(error_);
}

}  // namespace silotherm
