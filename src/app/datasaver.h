// Writes the data file on a thread of its own. A year of hourly polls of a
// full plant takes seconds to write, and after every poll the window would
// otherwise freeze for them.
//
// Threads. Save, Wait and the destructor run on the main thread. The write
// runs on the saver's thread and touches only the snapshot (views of the
// series and copied names), so polls and the operator may go on meanwhile;
// the plant must outlive a running save (Wait before it is rebuilt). `done`
// runs on the main thread once per save with the error text ("" when saved):
// queued when the write ends, or at once from Wait.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "plant/datafile.h"

namespace silotherm {

class TDataSaver : public QObject {
public:
    using Done = std::function<void(const std::string& error)>;

    explicit TDataSaver(QObject* parent = nullptr) : QObject(parent) {}
    // Waits for a running write; its `done` is not called any more.
    ~TDataSaver() override;

    // A save still running is finished first, so two saves never write one
    // file at once.
    void Save(TDataFileSnapshot snapshot, std::string path, Done done);
    bool Busy() const { return running_; }
    // Finishes a running save now: waits for the write and runs its `done`.
    void Wait();

private:
    void Finish();

    std::jthread thread_;
    std::string error_;  // written by the thread; read after the join
    Done done_;
    bool running_ = false;
    uint64_t generation_ = 0;  // tells a late queued end from the current one
};

}  // namespace silotherm
