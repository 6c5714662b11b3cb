/*
 * Helpers shared by the subcommands: hex and integer arguments, option splitting, terminal output,
 * the password line, echoing message lines and the folder lock. Bad input is thrown as UsageError.
 */
#include "cli_common.h"

#include <chrono>
#include <cstdio>
#include <iostream>

#include "common/errors.h"
#include "common/msgline.h"

namespace silotherm::cli {

std::string ReadPassword() {
    std::string line;
    std::getline(std::cin, line);
    // Input with Windows line endings would otherwise leave a carriage return at the end of the
    // password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// The digits of all arguments are gathered first, so a pair may span two arguments: "0a B" and "C"
// become "0aBC", which gives 0x0A, 0xBC. The parity check applies to the joined digits.
std::vector<uint8_t> ParseHex(const std::vector<std::string>& args) {
    std::string digits;
    for (const auto& a : args)
        for (char c : a) {
            if (c == ' ' || c == '\t') continue;
            if (HexValue(c) < 0) throw UsageError(std::string("не шестнадцатеричная цифра: '") + c + "'");
            digits += c;
        }
    if (digits.size() % 2 != 0) throw UsageError("нечётное число шестнадцатеричных цифр");
    std::vector<uint8_t> out(digits.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(HexValue(digits[2 * i]) * 16 + HexValue(digits[2 * i + 1]));
    return out;
}

// 0x0A, 0xBC gives "0A BC". Each byte takes at most three characters, hence the reserve.
std::string FormatHex(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

// "a\rb\r" becomes "a\nb\n" and then "a\nb", since trailing line breaks are dropped.
std::string ForTerminal(const std::string& message) {
    std::string out = message;
    for (char& c : out)
        if (c == '\r') c = '\n';
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

long ParseInt(const std::string& text, long min, long max, const std::string& what) {
    size_t used = 0;
    long value = 0;
    try {
        // std::stol skips leading whitespace, so " 5" is accepted. A number with no digits or
        // outside the range of long throws, and is then refused through used == 0.
        value = std::stol(text, &used, 10);
    } catch (...) {
        used = 0;
    }
    // used != size refuses trailing text such as "12x".
    if (used == 0 || used != text.size() || value < min || value > max)
        throw UsageError(what + ": ожидается целое число от " + std::to_string(min) + " до " +
                         std::to_string(max) + ", получено '" + text + "'");
    return value;
}

bool Options::Has(const std::string& name) const {
    for (const auto& [n, v] : values)
        if (n == name) return true;
    return false;
}

std::string Options::Get(const std::string& name, const std::string& fallback) const {
    // Searched from the end, so the last occurrence wins: "--wait 5 --wait 9" gives "9".
    for (auto it = values.rbegin(); it != values.rend(); ++it)
        if (it->first == name) return it->second;
    return fallback;
}

Options ParseOptions(const std::vector<std::string>& args,
                     const std::vector<std::string>& withValue,
                     const std::vector<std::string>& flags) {
    auto in = [](const std::vector<std::string>& list, const std::string& s) {
        for (const auto& x : list)
            if (x == s) return true;
        return false;
    };
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "--" alone and "-x" do not pass this test and become positional arguments. Options may
        // appear anywhere among the arguments.
        if (a.size() > 2 && a.rfind("--", 0) == 0) {
            if (in(withValue, a)) {
                if (i + 1 >= args.size()) throw UsageError("нет значения у " + a);
                // The next argument is taken as the value even when it begins with "--".
                o.values.emplace_back(a, args[++i]);
            } else if (in(flags, a)) {
                o.values.emplace_back(a, "");
            } else {
                throw UsageError("неизвестный параметр " + a);
            }
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}

void EchoMessageLines() {
    SetMsgLineReceiver([](const MsgLine& line) {
        std::cout << ForTerminal(line.text) << '\n';
        // Flushed after each line, so a line shows while a long command is still running.
        std::cout.flush();
    });
}

}  // namespace silotherm::cli

namespace silotherm::cli {

FolderLock LockProgramFolder(const std::string& dir, const Options& opt) {
    // Without --wait the value is 0, so a lock held by another program fails at once.
    const long seconds = opt.Has("--wait") ? ParseInt(opt.Get("--wait"), 0, 86400, "--wait") : 0;
    try {
        return FolderLock::Acquire(dir, std::chrono::seconds(seconds));
    } catch (const EFolderBusy& e) {
        // The holder's message is kept and a hint about --wait is added.
        throw Exception(std::string(e.what()) + "; дождитесь её завершения или укажите --wait СЕКУНД");
    }
}

}  // namespace silotherm::cli
