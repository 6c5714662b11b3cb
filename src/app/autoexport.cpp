/*
 * Runs one archive export at a time on a jthread, holding at most one job to run next. The worker
 * reports through message lines, then posts Ended to the main thread with its generation number.
 * Ended joins the thread, emits finished, and starts the pending job if there is one. Wait and the
 * destructor drop the pending job and join the thread. The generation number makes an end posted
 * before a Wait do nothing afterwards.
 */
#include "app/autoexport.h"

#include <QMetaObject>
#include <exception>
#include <memory>

#include "archive/exportworker.h"
#include "common/msgline.h"

namespace silotherm {

TArchiveAutoExport::~TArchiveAutoExport() {
    // The pending job is dropped first so nothing is started after the stop.
    next_.reset();
    // progress_ points at an object kept alive by the thread's own shared_ptr, so it is still
    // valid until the join below.
    if (progress_) progress_->RequestStop();
    if (thread_.joinable()) thread_.join();
}

void TArchiveAutoExport::Start(TArchiveJob job) {
    if (running_) {
        // Only the latest job is kept: three saves during one export lead to one more export, with
        // the last job.
        next_ = std::move(job);
        return;
    }
    // Joins a previous worker that has ended but whose Ended has not run yet, before thread_ is
    // reused.
    if (thread_.joinable()) thread_.join();
    running_ = true;
    // Held by the lambda, so the progress object outlives progress_ being cleared on the main
    // thread.
    auto progress = std::make_shared<TArchiveProgress>();
    progress_ = progress.get();
    const uint64_t generation = ++generation_;
    thread_ = std::jthread([this, job = std::move(job), progress, generation] {
        try {
            TExportOptions options;
            // Only points newer than the table already holds are exported.
            options.OnlyNewPoints = true;
            const TExportResult result = ExportArchive(job, *progress, options);
            // A result marked as failed writes no line here; only a thrown error gives a red line.
            if (!result.Failed) {
                std::string line = "Автоматический экспорт: записано строк " + std::to_string(result.Written);
                if (result.Refused > 0) line += ", не записано " + std::to_string(result.Refused);
                PostMsgLine(line, msgcolour::kBlack);
            }
        } catch (const std::exception& e) {
            PostMsgLine(std::string("Автоматический экспорт не выполнен: ") + e.what(), msgcolour::kRed);
        }
        // Ended is queued onto this object's thread, so it runs on the main thread.
        QMetaObject::invokeMethod(this, [this, generation] { Ended(generation); }, Qt::QueuedConnection);
    });
}

void TArchiveAutoExport::Wait() {
    next_.reset();
    if (thread_.joinable()) thread_.join();
    // Clearing running_ makes a late Ended for this export return at once.
    progress_ = nullptr;
    running_ = false;
}

void TArchiveAutoExport::Ended(uint64_t generation) {
    // After a Wait and then a Start, generation 2 is running, and a late Ended(1) is ignored.
    if (!running_ || generation != generation_) return;  // Wait got there first
    if (thread_.joinable()) thread_.join();
    progress_ = nullptr;
    running_ = false;
    emit finished();
    // The pending job starts only after finished has been emitted for the previous one.
    if (next_) {
        TArchiveJob job = std::move(*next_);
        next_.reset();
        Start(std::move(job));
    }
}

}  // namespace silotherm
