// Work on the serial line started by a dialog's button: the exchange runs on
// a thread of its own while the window's event loop goes on (repainting, the
// message lines arriving) without user input, under the wait cursor. A
// controller that does not answer, or clears its archive for a minute, so
// never freezes the window. What the work throws is thrown again on the
// calling thread.
//
// Threads: call on the main thread; `work` runs on a thread of its own and
// must touch no widget (it may post to the main thread with a queued call).
#pragma once

#include <functional>

namespace silotherm {

void RunPortWork(const std::function<void()>& work);

}  // namespace silotherm
