// The modal progress window of a database transfer: a caption, a progress
// bar with its maximum and the button "Прервать операцию". Showing it starts
// the worker on a thread of its own; the window closes itself when the
// worker returns.
//
// Threads. The worker runs on the window's thread and reads and writes
// nothing of the window: it advances a TArchiveProgress, which a timer on
// the main thread shows. The button asks the worker to stop and waits for it
// (the import stops after the row in hand, the export after its batch), so
// that the window never closes under a worker still touching the plant.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <thread>

#include "archive/progress.h"

class QProgressBar;
class QPushButton;
class QTimer;

namespace silotherm {

class TfmProgress : public QDialog {
    Q_OBJECT
public:
    using Worker = std::function<void(TArchiveProgress& progress)>;

    TfmProgress(const QString& caption, int64_t maximum, QWidget* parent = nullptr);
    ~TfmProgress() override;

    // Shows the window modally, runs the worker and returns when it has
    // ended. The worker's failure comes back as its message ("" when none):
    // the caller shows it as a red line rather than losing it.
    std::string Run(Worker worker);

    const TArchiveProgress& Progress() const { return progress_; }
    bool StopAsked() const { return progress_.StopRequested(); }

protected:
    void reject() override;  // the button and Escape: ask for the stop

private:
    void WorkerEnded();

    TArchiveProgress progress_;
    int64_t maximum_;
    QProgressBar* bar_ = nullptr;
    QPushButton* stop_ = nullptr;
    QTimer* timer_ = nullptr;
    std::jthread thread_;
    std::string error_;  // written by the thread, read after the join
    bool ended_ = false;
};

}  // namespace silotherm
