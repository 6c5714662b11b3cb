// Races of our own between slots on the GUI thread and a std::thread:
// ThreadSanitizer must report them with the project's suppressions in force,
// or the suppressions hide more than Qt's own bookkeeping. A slot of ours
// runs either straight from Qt's event loop (a timer) or behind a posted
// event (a queued signal from another thread): one race of each kind. Run
// by tsancanary.sh in a ThreadSanitizer tree only; a clean run is the
// failure.
#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

class TsanCanary : public QObject {
    Q_OBJECT
public:
    // Each written by a slot on the GUI thread and by RunAlongside on its
    // own thread, with nothing ordering the two: the races on purpose.
    int timerHits = 0;
    int queuedHits = 0;
    std::atomic<bool> done{false};

signals:
    void Poke();

public slots:
    void Bump() { ++timerHits; }
    void BumpQueued() { ++queuedHits; }
};

void RunAlongside(TsanCanary* canary) {
    while (!canary->done.load(std::memory_order_relaxed)) {
        ++canary->timerHits;
        ++canary->queuedHits;
        emit canary->Poke();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TsanCanary canary;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &canary, &TsanCanary::Bump);
    QObject::connect(&canary, &TsanCanary::Poke, &canary, &TsanCanary::BumpQueued, Qt::QueuedConnection);
    tick.start(1);
    QTimer::singleShot(300, &app, &QCoreApplication::quit);
    std::thread other(RunAlongside, &canary);
    const int status = app.exec();
    canary.done = true;
    other.join();
    return status;
}

#include "tsancanary.moc"
