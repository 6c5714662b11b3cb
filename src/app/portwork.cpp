#include "app/portwork.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <exception>
#include <thread>

namespace silotherm {

void RunPortWork(const std::function<void()>& work) {
    QEventLoop loop;
    std::exception_ptr failure;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued: delivered once the loop below runs, even when the work
        // ended before it started.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    QApplication::restoreOverrideCursor();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace silotherm
