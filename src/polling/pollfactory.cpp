/*
 * Chooses the poll class from the "Контроллер" setting and builds it prepared, not started, so
 * every caller goes through the one-poll-at-a-time check of construction.
 */
#include "polling/pollfactory.h"

#include "polling/sendth.h"
#include "polling/sendtharc.h"
#include "settings/appsettings.h"

namespace silotherm {

std::unique_ptr<TBaseSendTH> CreatePoll(const TPollContext& context, IPollSink& sink) {
    switch (context.Settings.Controller) {
        case kControllerSensors: return std::make_unique<TSendTH>(context, sink);
        case kControllerArchive: return std::make_unique<TSendTHArc>(context, sink);
        default:
            throw Exception("Неизвестный тип контроллера " + std::to_string(context.Settings.Controller));
    }
}

}  // namespace silotherm
