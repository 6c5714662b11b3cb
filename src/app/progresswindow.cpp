/*
 * Runs a worker on a std::jthread behind a modal dialog. A 100 ms timer copies the shared progress
 * count into the bar. Pressing the button or Escape only asks the worker to stop. The dialog
 * closes once the worker has posted its end back to the main thread, and Run then joins the thread
 * and returns the worker's error text.
 */
#include "app/progresswindow.h"

#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace silotherm {

namespace {

// QProgressBar counts in int: a large maximum is shown in proportion.
constexpr int64_t kBarSteps = 1000000;

}  // namespace

TfmProgress::TfmProgress(const QString& caption, int64_t maximum, QWidget* parent)
    : QDialog(parent), maximum_(maximum) {
    setObjectName(QStringLiteral("TfmProgress"));
    setWindowTitle(caption);
    setModal(true);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("pbProgress"));
    // A negative maximum gives a range of 0. One above 1,000,000 is capped there and scaled by the
    // timer.
    bar_->setRange(0, static_cast<int>(std::min(std::max<int64_t>(maximum, 0), kBarSteps)));
    bar_->setValue(0);
    stop_ = new QPushButton(QStringLiteral("Прервать операцию"), this);
    stop_->setObjectName(QStringLiteral("btAbort"));
    connect(stop_, &QPushButton::clicked, this, &TfmProgress::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar_);
    layout->addWidget(stop_, 0, Qt::AlignHCenter);
    setMinimumWidth(420);
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] {
        const int64_t done = std::min(progress_.Done(), std::max<int64_t>(maximum_, 0));
        // With a maximum of 5,000,000 and 2,500,000 done, the bar shows 500,000 of 1,000,000.
        bar_->setValue(maximum_ <= kBarSteps ? static_cast<int>(done)
                                             : static_cast<int>(done * kBarSteps / maximum_));
    });
}

// The worker is asked to stop before the join, so the destructor does not wait for a full run.
TfmProgress::~TfmProgress() {
    progress_.RequestStop();
    if (thread_.joinable()) thread_.join();
}

std::string TfmProgress::Run(Worker worker) {
    thread_ = std::jthread([this, worker = std::move(worker)] {
        try {
            worker(progress_);
        } catch (const std::exception& e) {
            error_ = e.what();
        }
        // The queued call runs WorkerEnded on the dialog's thread once exec() is processing
        // events.
        QMetaObject::invokeMethod(this, [this] { WorkerEnded(); }, Qt::QueuedConnection);
    });
    timer_->start();
    exec();
    thread_.join();
    return error_;
}

// Before the worker ends, the button is only disabled and the dialog stays open until WorkerEnded
// closes it.
void TfmProgress::reject() {
    if (ended_) {
        QDialog::reject();
        return;
    }
    progress_.RequestStop();
    stop_->setEnabled(false);
}

void TfmProgress::WorkerEnded() {
    ended_ = true;
    timer_->stop();
    QDialog::reject();
}

}  // namespace silotherm
