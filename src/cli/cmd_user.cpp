#include <cstdio>
#include <iostream>
#include <string>

#include <pwd.h>
#include <unistd.h>

#include "alarms/auditlog.h"
#include "alarms/settingsaudit.h"
#include "cli_common.h"
#include "commands.h"
#include "common/errors.h"
#include "settings/appsettings.h"
#include "settings/inifile.h"
#include "settings/programdir.h"
#include "settings/users.h"

namespace silotherm::cli {

namespace {

// Who changed the users from a terminal: the command and the system's user.
std::string CliAuditUser() {
    const passwd* pw = ::getpwuid(::geteuid());
    return std::string("silotherm-cli (") + (pw && pw->pw_name ? pw->pw_name : std::to_string(::geteuid())) + ")";
}

int FindOrFail(const TUserList& users, const std::string& name) {
    const int i = users.FindPrinted(name);
    if (i < 0) throw Exception("Нет пользователя " + name);
    return i;
}

// The "Admin" that loading adds when nobody stored is an administrator goes
// to the file only while it is still needed: once another administrator
// exists, an untouched one (empty password) would only be an open door.
void DropNeedlessFallback(TUserList& users) {
    const int f = users.FallbackIndex();
    if (f < 0 || users.AdministratorCount() < 2) return;
    const TUser& u = users.At(static_cast<size_t>(f));
    if (u.Administrator() && u.PasswordEmpty() && u.Name() == kFallbackUserName) users.Remove(static_cast<size_t>(f));
}

}  // namespace

// user list|add|passwd|remove|check [--dir D] [--admin] NAME. Passwords come
// from one line of standard input. Names are printed with their control
// characters escaped (an older file may hold such names), and a name so
// printed finds its user. check exits 0 when the password logs the
// user in, 1 when it does not.
int CmdUser(const Args& args) {
    const Options opt = ParseOptions(args, {"--dir", "--wait"}, {"--admin"});
    if (opt.positional.empty()) throw UsageError("нужна операция: list, add, passwd, remove или check");
    const std::string op = opt.positional[0];
    const bool takesName = op == "add" || op == "passwd" || op == "remove" || op == "check";
    if (op != "list" && !takesName) throw UsageError("неизвестная операция " + op);
    if (opt.positional.size() != (takesName ? 2u : 1u))
        throw UsageError(takesName ? "нужно одно имя пользователя" : "лишний аргумент");
    if (opt.Has("--admin") && op != "add" && op != "passwd") throw UsageError("--admin только для add и passwd");
    const std::string name = takesName ? opt.positional[1] : std::string();
    if (takesName && HasControlCharacters(name)) throw UsageError(kUserNameControlMessage);
    if (takesName && !IsStorableUserName(name))
        throw UsageError("имя пользователя пусто или содержит символы вне кодовой страницы 1251");

    const std::string dir = ResolveProgramDir(opt.Get("--dir"));
    const std::string path = SettingsFilePath(dir);
    // A change is written over the whole settings file: the folder is this
    // command's from the reading to the save.
    FolderLock lock;
    if (op != "list" && op != "check") lock = LockProgramFolder(dir, opt);
    IniFile ini = IniFile::Load(path);
    TUserList users;
    users.Load(ini);

    if (op == "list") {
        for (size_t i = 0; i < users.Count(); ++i)
            std::printf("%s%s\n", PrintableUserName(users.At(i).Name()).c_str(),
                        users.At(i).Administrator() ? "\tadmin" : "");
        return kExitOk;
    }
    if (op == "check") {
        const int i = FindOrFail(users, name);
        users.Login(LoginAnswer{static_cast<size_t>(i), ReadPassword()});
        return kExitOk;
    }
    // The audit log records the change as the window records its own.
    const AppSettings noSettings;
    const TAuditSnapshot before = SettingsSnapshot(noSettings, &users, nullptr, nullptr);
    if (op == "add") {
        if (users.Find(name) >= 0) throw Exception("Пользователь " + name + " уже есть");
        users.Add(TUser(name, opt.Has("--admin"), ReadPassword()));
    } else if (op == "passwd") {
        TUser& u = users.At(static_cast<size_t>(FindOrFail(users, name)));
        u.SetPassword(ReadPassword());
        if (opt.Has("--admin")) u.SetAdministrator(true);
    } else {
        const int i = FindOrFail(users, name);
        if (users.At(static_cast<size_t>(i)).Administrator() && users.AdministratorCount() == 1)
            throw Exception("Нельзя удалить последнего администратора " + name);
        users.Remove(static_cast<size_t>(i));
    }
    DropNeedlessFallback(users);
    // Before the save, which hashes passwords still in the older form: no
    // password of another user reads as changed.
    const TAuditSnapshot after = SettingsSnapshot(noSettings, &users, nullptr, nullptr);
    users.Save(ini);
    ini.Save(path);
    AppendAudit(AuditFilePath(dir), SettingsChanges(before, after, Now(), CliAuditUser()));
    return kExitOk;
}

}  // namespace silotherm::cli
