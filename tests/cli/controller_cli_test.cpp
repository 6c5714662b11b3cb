/*
 * Checks silotherm-cli's event and controller commands by running the program and comparing its
 * output. event decodes hex bytes given as arguments and must either print exact fields or exit 1
 * with one message on stderr; command lines it cannot use exit 2. Controller usage mistakes must
 * exit 2 with a single stderr line, even for a device that does not exist. With SILOTHERM_FT3SIM,
 * each test starts a simulator through Sim and runs commands against its link; every command is a
 * fresh CLI process, so settings such as the clock or the address are held by the simulator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#ifdef SILOTHERM_FT3SIM
#include "sim_harness.h"
#endif

using clitest::Lines;
using clitest::RunCli;

namespace {

// Matches whole lines only, so "value: 0" does not match a line such as "value: 07".
bool HasLine(const std::string& text, const std::string& line) {
    const auto l = Lines(text);
    return std::find(l.begin(), l.end(), line) != l.end();
}

}  // namespace

TEST(CliEvent, LongTeleControlRecord) {
    // The first argument is the record's bytes and the second the data bytes; the whole output
    // must match field for field.
    auto r = RunCli({"event", "A9 C5 0C 00 22 24 07 0E 25 01 19 B8 0B 44", "01 80 85 07 2A 31"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "class: TEvTU169\n"
              "code: 169\n"
              "name: Изменение состояния дискретного выхода\n"
              "attr: 197\n"
              "channel: 12\n"
              "time: 05.01.2025 14:07:09.250\n"
              "value16: 3000\n"
              "value8: 68\n"
              "raw4: 19 B8 0B 44\n"
              "data: 01 80 85 07 2A 31\n"
              "description: Процедура  Вкл, Канал=   12 (Порт: 3, Адр:   7, Канал: 298)"
              " (ошибка=\"Да \", во время ТУ=\"Да \", № выхода=  5)\n");
}

TEST(CliEvent, ShortRecordAtAnOffsetAndAnUndecodableStamp) {
    // --at 2 starts the record after the two leading FF bytes; the four data bytes come out padded
    // with zeros to six.
    auto s = RunCli({"event", "--short", "--at", "2", "FF FF 80 C5 34 12 09 08 07 06"});
    EXPECT_EQ(s.exitCode, 0) << s.err;
    EXPECT_TRUE(HasLine(s.out, "class: TEvTC128"));
    EXPECT_TRUE(HasLine(s.out, "attr: 3"));
    EXPECT_TRUE(HasLine(s.out, "channel: 4660"));
    EXPECT_TRUE(HasLine(s.out, "data: 09 08 07 06 00 00"));
    EXPECT_FALSE(HasLine(s.out, "time: 0"));  // a short record is stamped when read
    EXPECT_EQ(s.out.find("description"), std::string::npos);

    // A long record whose stamp cannot be decoded still prints, under the general TEventFT3 class
    // and with a time of 0.
    auto l = RunCli({"event", "0E 00 00 00 22 24 07 0E 25 0D 19 00 00 00 00 00 00 00 00 00"});
    EXPECT_EQ(l.exitCode, 0) << l.err;
    EXPECT_TRUE(HasLine(l.out, "class: TEventFT3"));
    EXPECT_TRUE(HasLine(l.out, "name: 14"));
    EXPECT_TRUE(HasLine(l.out, "time: 0"));  // month 13
}

TEST(CliEvent, Failures) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> failures = {
        {{"event", "--short", "88 00 00 00 00 00 00 00"}, "Событие 136 типа не поддерживает короткий формат\n"},
        {{"event", "--short", "A1 00 00 00 00 00 00 00"}, "Событие 161 типа не поддерживает короткий формат\n"},
        {{"event", "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
         "Нет данных для формирования события\n"},
        {{"event", "--short", "--at", "1", "01 00 00 00 00 00 00 00"}, "Нет данных для формирования события\n"},
    };
    // Decoding failures exit 1 with exactly one message on stderr and nothing on stdout.
    for (const auto& [args, message] : failures) {
        auto r = RunCli(args);
        EXPECT_EQ(r.exitCode, 1) << args.back();
        EXPECT_EQ(r.err, message);
        EXPECT_TRUE(r.out.empty());
    }
    // Command lines that cannot be used at all exit 2: no bytes, an offset of 256, the --long
    // flag, or a lone digit.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"event"}, {"event", "--at", "256", "00"}, {"event", "--long", "00"}, {"event", "0"}})
        EXPECT_EQ(RunCli(args).exitCode, 2) << args.back();
}

TEST(CliController, UsageErrorsComeBeforeTheLine) {
    // Each case is a usage mistake the CLI must catch before opening the device, which is why the
    // path need not exist.
    const std::vector<std::vector<std::string>> cases = {
        {"controller", "identify"},                                         // no device
        {"controller", "--device", "/nonexistent"},                         // no command
        {"controller", "--device", "/nonexistent", "time"},                 // no --addr
        {"controller", "--device", "/nonexistent", "--addr", "7", "reboot"},
        {"controller", "--device", "/nonexistent", "--addr", "7", "clear-archive", "66"},
        {"controller", "--device", "/nonexistent", "--addr", "7", "read-archive", "--per", "6"},
        {"controller", "--device", "/nonexistent", "--addr", "7", "read-param", "306"},
        {"controller", "--device", "/nonexistent", "--addr", "7", "read-param", "305", "7"},
        {"controller", "--device", "/nonexistent", "--addr", "7", "write-param", "305", "4", "-100"},
        {"controller", "--device", "/nonexistent", "--addr", "7", "write-param", "304", "1"},
        {"controller", "--device", "/nonexistent", "--addr", "7", "set-time", "31.02.2025", "10:00:00"},
        {"controller", "--device", "/nonexistent", "--addr", "256", "time"},
        // Dates the controller's stamp cannot hold (it keeps the year modulo
        // 100), also one before the day count's start.
        {"controller", "--device", "/nonexistent", "--addr", "7", "set-time", "29.12.1899", "00:00:00"},
        {"controller", "--device", "/nonexistent", "--addr", "7", "set-time", "31.12.1999", "23:59:59.999"},
        {"controller", "--device", "/nonexistent", "--addr", "7", "set-time", "01.01.2100", "00:00:00"},
        {"controller", "--device", "/nonexistent", "--addr", "7", "set-time", "15.06.2150", "12:00:00"},
    };
    for (const auto& args : cases) {
        auto r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.back();
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // With the usage right, the missing port itself is the failure: exit 1 with a message.
    auto noPort = RunCli({"controller", "--device", "/nonexistent/tty", "--addr", "7", "time"});
    EXPECT_EQ(noPort.exitCode, 1);
    EXPECT_FALSE(noPort.err.empty());
}

#ifdef SILOTHERM_FT3SIM
namespace {

// ft3sim with its default plant (2 units x 3 suspensions at 15 °C, its
// data-collection controller at address 7), stopped with the test.
class Sim {
public:
    // Points the controller command at the simulator's link and, unless withAddr is false, at
    // address 7.
    clitest::CliResult Run(std::vector<std::string> command, bool withAddr = true) {
        std::vector<std::string> args{"controller", "--device", process_.LinkPath()};
        if (withAddr) args.insert(args.end(), {"--addr", "7"});
        args.insert(args.end(), command.begin(), command.end());
        return RunCli(args);
    }

    void Control(const std::string& line) { process_.Control(line); }
    const std::string& Link() const { return process_.LinkPath(); }

private:
    silotherm::Ft3SimProcess process_;
};

}  // namespace

TEST(CliController, IdentifyClockAndAddress) {
    Sim sim;
    // identify runs without --addr and reports the address it found on its last line.
    auto id = sim.Run({"identify"}, false);
    EXPECT_EQ(id.exitCode, 0) << id.err;
    const auto lines = Lines(id.out);
    ASSERT_EQ(lines.size(), 7u) << id.out;
    EXPECT_EQ(lines[0], "Считать идентификатор контроллера");
    EXPECT_EQ(lines[1], "<-  A0 26 06 D3 FE FA 00 00 01 00 00 00 00 00 00 00 00 00 24 EC");
    // rfind at position 0 is a prefix test, so only the start of the reply is checked.
    EXPECT_EQ(lines[2].rfind("->  88 FA 07 00 00 81 00 00 4C 50 05", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "Контроллер: KB305C");
    EXPECT_EQ(lines[4], "Дата резидента : 15.03.2024 10:30");
    EXPECT_EQ(lines[5], "Ok");
    EXPECT_EQ(lines[6], "address: 7");

    // The set-time request must carry the same seven stamp bytes that the event test prints as
    // 05.01.2025 14:07:09.250.
    auto set = sim.Run({"set-time", "05.01.2025", "14:07:09.250"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_NE(set.out.find(" 22 24 07 0E 25 01 19"), std::string::npos) << set.out;
    // A shorter fraction is still of a second: .25 is 250 ms.
    auto shortFraction = sim.Run({"set-time", "05.01.2025 14:07:09.25"});
    EXPECT_NE(shortFraction.out.find(" 22 24 07 0E 25 01 19"), std::string::npos) << shortFraction.out;
    // Only the minute is checked, since the clock keeps running after it is set.
    auto time = sim.Run({"time"});
    EXPECT_EQ(time.exitCode, 0) << time.err;
    EXPECT_NE(time.out.find("\ntime: 05.01.2025 14:07:"), std::string::npos) << time.out;

    // The new address lasts in the simulator across CLI runs, so identify then finds 9.
    auto addr = sim.Run({"set-address", "9"});
    EXPECT_EQ(addr.exitCode, 0) << addr.err;
    EXPECT_TRUE(HasLine(addr.out, "address: 9"));
    EXPECT_TRUE(HasLine(sim.Run({"identify"}, false).out, "address: 9"));
    // Nobody answers at 7 any more.
    auto gone = sim.Run({"time"});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_NE(gone.err.find("для контроллера с адресом 7"), std::string::npos) << gone.err;
}

TEST(CliController, SetTimeTakesTheFirstAndLastYearsTheStampHolds) {
    Sim sim;
    // The first and last moments of 2000–2099, the years a stamp holding the year modulo 100 can
    // represent, are both accepted and echoed back; the usage test refuses one millisecond before
    // and one after.
    for (const std::string when : {"31.12.2099 23:59:59.999", "01.01.2000 00:00:00.000"}) {
        auto set = sim.Run({"set-time", when});
        EXPECT_EQ(set.exitCode, 0) << set.err;
        EXPECT_TRUE(HasLine(set.out, "time: " + when)) << set.out;
    }
    auto read = sim.Run({"time"});
    // The clock keeps the later setting, 01.01.2000.
    EXPECT_NE(read.out.find("\ntime: 01.01.2000 00:00:"), std::string::npos) << read.out;
}

// An RS-485 line that echoes while the port's Echo is off: the echoed request
// was taken for the reply (a clock of 0, the system's own address as the new
// one, a write to nobody confirmed).
TEST(CliController, ALineThatEchoesIsNotAnsweredByItsEcho) {
    Sim sim;
    // From here on the simulated line echoes every request.
    sim.Control("fault echo on");
    auto set = sim.Run({"set-time", "05.01.2025", "14:07:09.250"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    auto time = sim.Run({"time"});
    EXPECT_EQ(time.exitCode, 0) << time.err;
    EXPECT_NE(time.out.find("\ntime: 05.01.2025 14:07:"), std::string::npos) << time.out;
    auto addr = sim.Run({"set-address", "9"});
    EXPECT_EQ(addr.exitCode, 0) << addr.err;
    EXPECT_TRUE(HasLine(addr.out, "address: 9")) << addr.out;

    // Address 8 has no controller, so only the echo comes back; the write must fail with exit 1
    // and no Ok, and stderr must say so.
    auto absent = RunCli({"controller", "--device", sim.Link(), "--addr", "8", "write-param", "300", "5"});
    EXPECT_EQ(absent.exitCode, 1) << absent.out;
    EXPECT_FALSE(HasLine(absent.out, "Ok"));
    EXPECT_EQ(absent.err,
              "Вернулось только эхо запроса (на линии с эхом включите «Эхо»), нет ответа от контроллера с адресом 8"
              " для контроллера с адресом 8\n");
}

TEST(CliController, Parameters) {
    Sim sim;
    // Parameter 304 reads as two numbers, 44084 and 10000, whose quotient is the printed k =
    // 4.4084.
    auto k = sim.Run({"read-param", "304"});
    EXPECT_EQ(k.exitCode, 0) << k.err;
    EXPECT_TRUE(HasLine(k.out, "Считать параметр №304"));
    EXPECT_TRUE(HasLine(k.out, "octets: 00 00 34 AC 10 27"));
    EXPECT_TRUE(HasLine(k.out, "value: 44084 10000"));
    EXPECT_TRUE(HasLine(k.out, "k: 4.408400"));

    // Sets channel 4 of parameter 305 to -5; read back it gives -5, while channel 1, read when no
    // channel is given, still gives 0.
    auto w = sim.Run({"write-param", "305", "4", "-5"});
    EXPECT_EQ(w.exitCode, 0) << w.err;
    EXPECT_TRUE(HasLine(w.out, "Установить парвметр №305"));
    EXPECT_NE(w.out.find(" 57 31 01 04 00 FB"), std::string::npos) << w.out;
    EXPECT_TRUE(HasLine(sim.Run({"read-param", "305", "4"}).out, "value: -5"));
    EXPECT_TRUE(HasLine(sim.Run({"read-param", "305"}).out, "value: 0"));  // channel 1
    EXPECT_TRUE(HasLine(sim.Run({"read-param", "332"}).out, "value: 7"));
}

TEST(CliController, ArchiveReadOutAndClearing) {
    Sim sim;
    // --per 4 asks for the records in blocks of 4.
    auto r = sim.Run({"read-archive", "--per", "4"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> records;
    // Record lines are told apart from the rest of the output by their 0x prefix.
    for (const auto& l : Lines(r.out))
        if (l.rfind("0x", 0) == 0) records.push_back(l);
    ASSERT_EQ(records.size(), 18u) << r.out;  // 3 rounds x 2 units x 3 suspensions
    // The fifth record starts with its identifier and shows a reading of 15 for each of its six
    // sensors, the plant's default temperature.
    EXPECT_EQ(records[4].substr(0, 33), "0x10000001 1 1 15 15 15 15 15 15 ");
    // 18 records in blocks of 4: five requests, the last one short.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n') - 18, 5 * 4) << r.out;

    // Clearing with argument 3 empties the archive: a read-out afterwards is a single request with
    // no records.
    auto c = sim.Run({"clear-archive", "3"});
    EXPECT_EQ(c.exitCode, 0) << c.err;
    EXPECT_TRUE(HasLine(c.out, "Очистка архива измерений"));
    auto empty = sim.Run({"read-archive"});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(Lines(empty.out).size(), 4u) << empty.out;  // title, request, reply, Ok
}
TEST(CliController, ArchiveIdentifierIsUpperCaseHex) {
    // Eleven units, one round: unit 10 has the identifier 0x0000000A.
    silotherm::Ft3SimProcess::Options options;
    // Eleven units of one silo with six sensors each, and a single archive round, give one record
    // per unit, 11 in all.
    options.plantXml = "<plant units=\"11\" silos=\"1\" sensors=\"6\" default=\"15.0\"/>";
    options.args = {"--archive-rounds", "1"};
    silotherm::Ft3SimProcess process(options);
    auto r = RunCli({"controller", "--device", process.LinkPath(), "--addr", "7", "read-archive"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> records;
    for (const auto& l : Lines(r.out))
        if (l.rfind("0x", 0) == 0) records.push_back(l);
    ASSERT_EQ(records.size(), 11u) << r.out;
    // The last record's identifier is printed as eight upper-case hex digits, followed by the unit
    // number in decimal.
    EXPECT_EQ(records[10].substr(0, 16), "0x0000000A 10 0 ") << records[10];
}

#endif
