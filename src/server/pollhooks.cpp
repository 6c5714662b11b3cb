/*
 * Registers one poll hook with the service. After each finished poll the hook queues the board's
 * readings for the MQTT publisher built once in the constructor. It then rereads the alarm
 * settings and the alarms file, updates the active alarms from the poll's summary and writes the
 * file back. The hook captures this, so the object must outlive the service's Run.
 */
#include "server/pollhooks.h"

#include <vector>

#include "alarms/activealarms.h"
#include "alarms/alarmfeed.h"
#include "alarms/alarmsettings.h"
#include "alarms/alarmsfile.h"
#include "common/datetime.h"
#include "common/msgline.h"
#include "mqtt/publishpoll.h"
#include "plant/siloboard.h"
#include "server/service.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "settings/programdir.h"
#include "settings/users.h"

namespace silotherm::web {

SitePollHooks::SitePollHooks(SiteService& service, std::string programDir) : dir_(std::move(programDir)) {
    {
        const IniFile ini = IniFile::Load(SettingsFilePath(dir_));
        AppSettings settings;
        TUserList users;
        RestoreSettings(ini, settings, users, dir_);
        mqtt_ = MakeMqttPublisher(ini, settings, dir_,
                                  [](const std::string& text, uint32_t colour) { PostMsgLine(text, colour); });
    }
    service.AddPollHook([this](const FinishedPoll& done) {
        // Queued for the broker's thread: the poll waits for nothing.
        PublishPoll(mqtt_.get(), done.board, done.settings.Series, done.summary.IndicatorState);
        // The service polls every silo of the board.
        const IniFile ini = IniFile::Load(SettingsFilePath(dir_));
        TActiveAlarms alarms(ReadAlarmSettings(ini).Model);
        std::vector<std::string> red;
        const std::string path = AlarmsFilePath(dir_);
        LoadAlarmsFile(path, alarms, red);
        for (const std::string& line : red) PostMsgLine(line, msgcolour::kRed);
        UpdateAlarmsAfterPoll(alarms, done.summary, done.board.BoardSilos(), done.settings.Notify, Now());
        SaveAlarmsFile(path, alarms);
    });
}

SitePollHooks::~SitePollHooks() = default;

}  // namespace silotherm::web
