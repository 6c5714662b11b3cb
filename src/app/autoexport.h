// The automatic export after a save of the data file ("БД автоэкспорт"),
// off the GUI thread: only the points newer than the table holds for each
// sensor, so that each save adds its new polls instead of the whole archive
// again. What it did, or why not, is a message line.
//
// Threads. Start, Wait and the destructor run on the main thread; the export
// runs on the runner's thread and reads the series through their views, so
// polls and the operator go on meanwhile. The plant must outlive a running
// export: Wait before it is rebuilt or the window closes. A save while an
// export runs starts one more export when it has ended.
#pragma once

#include <QObject>
#include <cstdint>
#include <optional>
#include <thread>

#include "archive/archivejob.h"
#include "archive/progress.h"

namespace silotherm {

class TArchiveAutoExport : public QObject {
    Q_OBJECT
public:
    explicit TArchiveAutoExport(QObject* parent = nullptr) : QObject(parent) {}
    // Stops a running export after its batch and waits for it.
    ~TArchiveAutoExport() override;

    void Start(TArchiveJob job);
    bool Busy() const { return running_; }
    // Waits for a running export (and drops one still to come).
    void Wait();

signals:
    // An export has ended (main thread).
    void finished();

private:
    void Ended(uint64_t generation);

    std::jthread thread_;
    TArchiveProgress* progress_ = nullptr;  // of the running export, for the stop
    bool running_ = false;
    std::optional<TArchiveJob> next_;
    uint64_t generation_ = 0;  // tells a late queued end from the current one
};

}  // namespace silotherm
