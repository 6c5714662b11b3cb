// alarms [--dir D] [--all]: the active alarms of a program folder;
// alarms ack ID --user NAME [--comment TEXT]: acknowledges one (password on
// standard input), as the window's "Тревоги" panel does.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>

#include "alarms/activealarms.h"
#include "alarms/alarmsettings.h"
#include "alarms/alarmsfile.h"
#include "alarms/auditlog.h"
#include "cli_common.h"
#include "commands.h"
#include "common/errors.h"
#include "settings/inifile.h"
#include "settings/programdir.h"
#include "settings/users.h"

namespace silotherm::cli {

namespace {

constexpr char kTimeFormat[] = "dd.mm.yyyy hh:nn:ss";

// Fixed notation with two decimals: 3.14159 becomes "3.14".
std::string Value(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return std::string(buf, r.ptr);
}

// Tabs and line breaks of a name or a comment would forge fields or lines.
std::string Field(const std::string& s) {
    std::string out;
    for (const char c : s) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
    return out;
}

void PrintAlarm(const TActiveAlarm& a) {
    // Tab-separated fields: id, level, silo, sensor number counted from 1, kind, first seen and
    // last value. The acknowledgement and the clearing time are added only when present.
    std::string line = std::to_string(a.Id) + '\t' + std::to_string(a.Level) + '\t' + Field(a.SilosName) + '\t' +
                       std::to_string(a.Key.Sensor + 1) + '\t' + std::to_string(a.Key.Kind) + '\t' +
                       FormatDateTime(kTimeFormat, a.FirstSeen) + '\t' + Value(a.LastValue);
    if (a.Acknowledged) line += "\tподтверждена " + Field(PrintableUserName(a.AckUser));
    if (a.Cleared) line += "\tснята " + FormatDateTime(kTimeFormat, a.ClearedAt);
    std::cout << line << '\n';
}

void LoadReporting(const std::string& dir, TActiveAlarms& alarms) {
    std::vector<std::string> red;
    LoadAlarmsFile(AlarmsFilePath(dir), alarms, red);
    // Problems reported while loading the file go to stderr, so stdout carries only alarm lines.
    for (const std::string& line : red) std::cerr << ForTerminal(line) << '\n';
}

int Acknowledge(const Options& opt) {
    // positional[0] is "ack" and positional[1] the alarm's number.
    if (opt.positional.size() != 2) throw UsageError("нужен номер тревоги: alarms ack ID");
    const int64_t id = ParseInt(opt.positional[1], 1, 2'000'000'000, "номер тревоги");
    if (!opt.Has("--user")) throw UsageError("нужен --user NAME");
    const std::string name = opt.Get("--user");
    const std::string comment = opt.Get("--comment");

    const std::string dir = ResolveProgramDir(opt.Get("--dir"));
    // The alarms file and the audit log are this command's until it ends.
    const FolderLock lock = LockProgramFolder(dir, opt);
    const IniFile ini = IniFile::Load(SettingsFilePath(dir));
    TUserList users;
    users.Load(ini);
    const int i = users.FindPrinted(name);
    // The user is looked up first, so standard input is read for a password only when the user
    // exists.
    if (i < 0) throw Exception("Нет пользователя " + name);
    users.Login(LoginAnswer{static_cast<size_t>(i), ReadPassword()});
    const TUser& user = users.At(static_cast<size_t>(i));
    const TAlarmSettings settings = ReadAlarmSettings(ini);
    // The user must be logged in and have the acknowledge right under the current alarm settings
    // before the alarms file is read.
    if (!MayAcknowledgeAlarms(user, settings)) throw Exception(kNoAckRightMessage);

    TActiveAlarms alarms(settings.Model);
    LoadReporting(dir, alarms);
    const TAlarmEvent event = alarms.Acknowledge(id, user.Name(), comment, Now());
    // The acknowledged state is saved, then the audit entry is appended, both while the folder
    // lock is held.
    SaveAlarmsFile(AlarmsFilePath(dir), alarms);
    AppendAudit(AuditFilePath(dir), {AcknowledgementEntry(event.Alarm)});
    PrintAlarm(event.Alarm);
    return kExitOk;
}

}  // namespace

int CmdAlarms(const Args& args) {
    // The same option set serves both forms. The checks below keep --user, --comment and --wait to
    // ack and --all to the listing.
    const Options opt = ParseOptions(args, {"--dir", "--user", "--comment", "--wait"}, {"--all"});
    if (!opt.positional.empty() && opt.positional[0] == "ack") {
        if (opt.Has("--all")) throw UsageError("--all не для ack");
        return Acknowledge(opt);
    }
    if (!opt.positional.empty()) throw UsageError("неизвестная операция " + opt.positional[0]);
    for (const char* o : {"--user", "--comment", "--wait"})
        if (opt.Has(o)) throw UsageError(std::string(o) + " только для ack");
    const std::string dir = ResolveProgramDir(opt.Get("--dir"));
    // The listing only reads the alarms file and takes no folder lock.
    TActiveAlarms alarms;
    LoadReporting(dir, alarms);
    // Without --all only the alarms that Alarms(false) returns are printed.
    for (const TActiveAlarm& a : alarms.Alarms(opt.Has("--all"))) PrintAlarm(a);
    return kExitOk;
}

}  // namespace silotherm::cli
