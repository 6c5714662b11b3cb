#include "server/pollhooks.h"

#include <vector>

#include "alarms/activealarms.h"
#include "alarms/alarmfeed.h"
#include "alarms/alarmsettings.h"
#include "alarms/alarmsfile.h"
#include "common/datetime.h"
#include "common/msgline.h"
#include "mail/alarmmail.h"
#include "mail/mailer.h"
#include "mail/mailtransport.h"
#include "mqtt/publishpoll.h"
#include "plant/siloboard.h"
#include "polling/alarms.h"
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
        ReadMailSettings(ini, settings.Mail);
        if (settings.Mail.Usable()) {
            const std::string credentials = settings.Mail.CredentialsFile.empty()
                                                ? std::string()
                                                : ResolveStoredPath(settings.Mail.CredentialsFile, dir_);
            mailer_ = std::make_unique<TMailer>(settings.Mail, settings.Site.Elevator,
                                                MakeCurlSmtpTransport(settings.Mail, credentials),
                                                TMailerTiming::From(settings.Mail));
            unacknowledgedSeconds_ = settings.Mail.UnacknowledgedMinutes * 60;
        }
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
        const int listener = mailer_ ? ConnectAlarmMail(alarms, *mailer_) : -1;
        const TDateTime now = Now();
        UpdateAlarmsAfterPoll(alarms, done.summary, done.board.BoardSilos(), done.settings.Notify, now);
        if (mailer_) {
            alarms.CheckOverdue(now, unacknowledgedSeconds_);
            alarms.RemoveListener(listener);
            for (const TAlarmHit& hit : done.summary.Of(notify::kNoCommutator)) {
                if (hit.Cause != TPollFailure::LineLost) continue;
                mailer_->Post(TMailEvent{TMailEventKind::PollLineLost, "", 0, std::nullopt, now,
                                         PollFailureLine(hit.Cause, hit.Text)});
                break;
            }
        }
        SaveAlarmsFile(path, alarms);
    });
}

SitePollHooks::~SitePollHooks() = default;

}  // namespace silotherm::web
