// A race of our own between a slot on the GUI thread and a std::thread:
// ThreadSanitizer must report it with the project's suppressions in force,
// or the suppressions hide more than Qt's own bookkeeping. Run by
// tsancanary.sh in a ThreadSanitizer tree only; a clean run is the failure.
#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <thread>

namespace {

class TsanCanary : public QObject {
    Q_OBJECT
public:
    // Written by Bump on the GUI thread and by RunAlongside on its own
    // thread, with nothing ordering the two: the race on purpose.
    int hits = 0;
    std::atomic<bool> done{false};

public slots:
    void Bump() { ++hits; }
};

void RunAlongside(TsanCanary* canary) {
    while (!canary->done.load(std::memory_order_relaxed)) {
        ++canary->hits;
        std::this_thread::yield();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TsanCanary canary;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &canary, &TsanCanary::Bump);
    tick.start(1);
    QTimer::singleShot(300, &app, &QCoreApplication::quit);
    std::thread other(RunAlongside, &canary);
    const int status = app.exec();
    canary.done = true;
    other.join();
    return status;
}

#include "tsancanary.moc"
