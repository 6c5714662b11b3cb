// The poll the main window's poll commands create: the sensor poll when
// "Контроллер" is 0, the archive read-out when it is 1.
#pragma once

#include <memory>

#include "polling/basesendth.h"

namespace silotherm {

inline constexpr int kControllerSensors = 0;
inline constexpr int kControllerArchive = 1;

// Prepared, not started. Throws EPollRunning while another poll exists, and
// Exception "Неизвестный тип контроллера N" for any other "Контроллер" (only
// an edited settings file holds one).
std::unique_ptr<TBaseSendTH> CreatePoll(const TPollContext& context, IPollSink& sink);

}  // namespace silotherm
