/*
 * Builds a flat, key-ordered map of everything the audit covers and turns the difference between
 * two such maps into audit entries. SettingsSnapshot renders the settings sections into a scratch
 * IniFile through the same writers the settings file uses. It then adds the users, the schedule
 * and each sensor's calibration under their own prefixes. SettingsChanges walks a before and an
 * after snapshot in step and yields one entry per key that was added, removed or changed. Both
 * snapshots need the same sources so that their keys line up.
 */
#include "alarms/settingsaudit.h"

#include "plant/filevalues.h"
#include "plant/hardconfig.h"
#include "plant/mb.h"
#include "plant/silos.h"
#include "plant/tit.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "settings/schedule.h"
#include "settings/schedulerunner.h"
#include "settings/users.h"

namespace silotherm {

namespace {

// Keys the program itself keeps up to date - the files in force, the time
// of the last backup, the history's order - are no operator's change.
bool Bookkeeping(const std::string& what) {
    // An exact match against whole "<section>/<key>" names, so a key that only starts like one of
    // these is still logged.
    static const char* const keys[] = {"Общие/Данные", "Общие/Последний бэкап",
                                       "Конфигурация/файл конфигурации силкорпусов",
                                       "Конфигурация/Сортировка истории"};
    for (const char* k : keys)
        if (what == k) return true;
    return false;
}

// Flattens one section into "<section>/<key>" entries, replacing any value already stored under
// the same name.
void AddSection(TAuditSnapshot& out, const IniFile& ini, const char* section) {
    for (const auto& [key, value] : ini.Entries(section)) {
        std::string what = std::string(section) + "/" + key;
        if (!Bookkeeping(what)) out[std::move(what)] = value;
    }
}

// Shared by the snapshot's keys and the filter in SettingsChanges; both must use this same prefix.
const std::string kCalibrationPrefix = "Калибровка/";

// The size check comes first so the subtraction cannot wrap. The comparison is byte-wise over
// UTF-8, for example "Пользователи/<name>/пароль" ends with kSecretSuffix.
bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TAuditSnapshot SettingsSnapshot(const AppSettings& settings, const TUserList* users, const ScheduleRunner* schedule,
                                const THardConfig* plant) {
    TAuditSnapshot out;
    IniFile ini;
    // Values are the text the settings file would hold, so a change that leaves that text the same
    // produces no line.
    WriteGeneral(ini, settings);
    WriteSiteDetails(ini, settings);
    WriteConfiguration(ini, settings);
    WriteNotifications(ini, settings);
    for (const char* section : {kGeneralSection, kSiteSection, kConfigSection, kNotifySection})
        AddSection(out, ini, section);
    if (users) {
        // Each user gives two keys: the role, and the password digest under the secret suffix,
        // which is compared but never written out.
        for (size_t i = 0; i < users->Count(); ++i) {
            const TUser& u = users->At(i);
            const std::string name = PrintableUserName(u.Name());
            out[std::string(kUsersSection) + "/" + name] = u.Administrator() ? "администратор" : "пользователь";
            out[std::string(kUsersSection) + "/" + name + kSecretSuffix] = std::to_string(u.PasswordDigest());
        }
    }
    if (schedule) {
        IniFile s;
        schedule->Store(s);
        AddSection(out, s, kScheduleSection);
    }
    if (plant) {
        for (const auto& unit : plant->Units())
            for (const auto& silo : unit->Silos())
                for (const auto& sensor : silo->Sensors()) {
                    // One string per sensor, so a change to Tk, Mult, Off or the in-use flag gives
                    // a single line showing the whole old and new calibration.
                    std::string v = "Tk=" + FormatFileFloat(sensor->Tk) + " Mult=" + FormatFileFloat(sensor->Mult) +
                                    " Off=" + FormatFileFloat(sensor->Off);
                    if (!sensor->InUse) v += " не используется";
                    // The unit and suspension numbers keep two silos of one
                    // name apart.
                    out[kCalibrationPrefix + silo->DisplayName() + " (" + std::to_string(silo->UnitAddr() + 1) + ":" +
                        std::to_string(silo->No + 1) + ") ТД " + std::to_string(sensor->No + 1)] = std::move(v);
                }
    }
    return out;
}

// The result follows key order, not the order in which the changes were made.
std::vector<TAuditEntry> SettingsChanges(const TAuditSnapshot& before, const TAuditSnapshot& after, TDateTime time,
                                         const std::string& user) {
    std::vector<TAuditEntry> out;
    // The rfind(prefix, 0) == 0 test is a prefix check: a calibration key missing on either side
    // is dropped, and only a value change on both sides is logged.
    const auto add = [&](const std::string& what, const std::string* old, const std::string* now) {
        // Sensors come and go with the plant's counts (logged themselves) and
        // change their names with their silo's: only a changed calibration of
        // a sensor that stays is news.
        if ((!old || !now) && what.rfind(kCalibrationPrefix, 0) == 0) return;
        const bool secret = EndsWith(what, kSecretSuffix);
        // A missing side reads "нет". A secret reads "задан" → "изменён", so a new user's password
        // appears as "нет" → "изменён".
        TAuditEntry e{time, user, what, old ? (secret ? "задан" : *old) : "нет", now ? (secret ? "изменён" : *now) : "нет"};
        out.push_back(std::move(e));
    };
    // One merge walk over both ordered maps.
    auto b = before.begin();
    auto a = after.begin();
    // std::map iterates in key order, so the two cursors meet on equal keys and each key is
    // visited once.
    while (b != before.end() || a != after.end()) {
        // A key that is only in `before`, or that sorts ahead of the current `after` key, was
        // removed.
        if (a == after.end() || (b != before.end() && b->first < a->first)) {
            add(b->first, &b->second, nullptr);
            ++b;
        } else if (b == before.end() || a->first < b->first) {
            add(a->first, nullptr, &a->second);
            ++a;
        } else {
            // A key on both sides is logged only when its text differs.
            if (a->second != b->second) add(a->first, &b->second, &a->second);
            ++a;
            ++b;
        }
    }
    return out;
}

}  // namespace silotherm
