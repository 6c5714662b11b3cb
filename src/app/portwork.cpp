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
        // ended before it started. Called by name, so that the queued call
        // is made inside Qt: a functor slot object of ours, built here and
        // run on the main thread behind Qt's event queue, is a race to the
        // ThreadSanitizer, which cannot see that queue's lock.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    QApplication::restoreOverrideCursor();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace silotherm
