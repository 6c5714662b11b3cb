// token add|list|remove [--dir D] NAME: the web API's tokens for machines.
// The folder keeps only their hashes; a new token is printed once.
#include <iostream>

#include "cli_common.h"
#include "commands.h"
#include "common/errors.h"
#include "server/apitokens.h"
#include "settings/programdir.h"

namespace silotherm::cli {

// The running service reads the file again on SIGHUP; it never writes it,
// so no folder lock is taken here.
int CmdToken(const Args& args) {
    const Options opt = ParseOptions(args, {"--dir"}, {});
    if (opt.positional.empty()) throw UsageError("нужна операция: add, list или remove");
    const std::string op = opt.positional[0];
    const bool takesName = op == "add" || op == "remove";
    if (op != "list" && !takesName) throw UsageError("неизвестная операция " + op);
    if (opt.positional.size() != (takesName ? 2u : 1u))
        throw UsageError(takesName ? "нужно одно имя токена" : "лишний аргумент");
    const std::string dir = ResolveProgramDir(opt.Get("--dir"));
    web::TokenList tokens = web::TokenList::Load(dir);
    if (op == "list") {
        for (const web::ApiToken& t : tokens.Tokens()) std::cout << t.name << '\n';
        return kExitOk;
    }
    const std::string name = opt.positional[1];
    if (op == "add") {
        if (!web::IsTokenName(name)) throw UsageError("имя токена: латинские буквы, цифры, '-', '_' и '.', до 64 знаков");
        const std::string token = tokens.Add(name);
        tokens.Save(dir);
        std::cout << token << '\n';
        return kExitOk;
    }
    if (!tokens.Remove(name)) {
        std::cerr << "Нет токена " << name << '\n';
        return kExitFailure;
    }
    tokens.Save(dir);
    return kExitOk;
}

}  // namespace silotherm::cli
