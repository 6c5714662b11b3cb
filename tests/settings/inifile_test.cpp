/*
 * Tests IniFile, the settings file model. Parse takes raw bytes in code page 1251 or UTF-8, and
 * ReadString, ReadInteger, ReadFloat and the other typed reads find keys by case-insensitive name.
 * Writes change the first matching key in place. Serialize returns code page 1251 with CR LF
 * breaks. Lines it does not understand are kept, so an unchanged file serializes to its original
 * bytes. Also covered are date and float value text, damaged input, and Load and Save on disk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "common/cp1251.h"
#include "common/errors.h"
#include "settings/inifile.h"
#include "settings/valuetext.h"
#include "testutil.h"

using namespace silotherm;

namespace {

// A file as a workstation leaves it: code page 1251, CR LF, comments, a key
// nobody knows, blanks around "=".
std::string Cp(const std::string& utf8) { return Utf8ToCp1251(utf8); }

}  // namespace

// A rewritten key drops the blanks around "="; a new key goes after the section's last key, and a
// new section goes at the end.
TEST(IniFile, KeepsWhatItDoesNotKnowAndOverwritesKeysInPlace) {
    const std::string original = Cp(
        "; written by hand\r\n"
        "[Общие]\r\n"
        "Тмах = 30\r\n"
        "Чужой ключ=оставить\r\n"
        "garbage line without equals\r\n"
        "\r\n"
        "[Другое]\r\n"
        "x=1\r\n");
    IniFile ini = IniFile::Parse(original);
    ini.WriteInteger("Общие", "Тмах", 35);
    ini.WriteString("Общие", "КЗ", "кз");
    ini.WriteString("Новая", "ключ", "значение");
    EXPECT_EQ(Cp1251ToUtf8(ini.Serialize()),
              "; written by hand\r\n"
              "[Общие]\r\n"
              "Тмах=35\r\n"
              "Чужой ключ=оставить\r\n"
              "КЗ=кз\r\n"  // after the last key, before the garbage and the blank line
              "garbage line without equals\r\n"
              "\r\n"
              "[Другое]\r\n"
              "x=1\r\n"
              "[Новая]\r\n"
              "ключ=значение\r\n");
    // Nothing changed: the same bytes.
    EXPECT_EQ(IniFile::Parse(original).Serialize(), original);
}

// Case folding covers Cyrillic letters, Ё included, and section names. A write keeps the key's
// stored spelling, as in "ТД В ТУР=9".
TEST(IniFile, NamesCompareWithoutCaseButLatinAndCyrillicLettersDiffer) {
    IniFile ini = IniFile::Parse(Cp("[КОНФИГУРАЦИЯ]\r\nCтрок в процедуре=3\r\nТД В ТУР=8\r\nЁж=1\r\n"));
    EXPECT_EQ(ini.ReadInteger("Конфигурация", "ТД в ТУР", 0), 8);
    EXPECT_EQ(ini.ReadInteger("конфигурация", "ёЖ", 0), 1);
    EXPECT_EQ(ini.ReadInteger("Конфигурация", "cтрок в процедуре", 0), 3);  // Latin c
    EXPECT_FALSE(ini.HasKey("Конфигурация", "Строк в процедуре"));         // Cyrillic С
    ini.WriteInteger("конфигурация", "тд в тур", 9);
    EXPECT_NE(Cp1251ToUtf8(ini.Serialize()).find("ТД В ТУР=9\r\n"), std::string::npos);
}

// UTF-8 input, with or without a byte order mark, is read and serialized back as code page 1251
// with CR LF.
TEST(IniFile, StoresCodePage1251AndReadsFilesThatAreWholeUtf8) {
    IniFile ini;
    ini.WriteString("Реквизиты", "Элеватор", "Элеватор №1 «Заря»");
    const std::string bytes = ini.Serialize();
    EXPECT_EQ(bytes, Cp("[Реквизиты]\r\nЭлеватор=Элеватор №1 «Заря»\r\n"));
    EXPECT_EQ(IniFile::Parse(bytes).ReadString("Реквизиты", "Элеватор", ""), "Элеватор №1 «Заря»");

    const std::string utf8 = "[Реквизиты]\nГород=Тверь\n";
    for (const std::string& file : {utf8, "\xEF\xBB\xBF" + utf8}) {
        IniFile u = IniFile::Parse(file);
        EXPECT_EQ(u.ReadString("Реквизиты", "Город", ""), "Тверь");
        EXPECT_EQ(u.Serialize(), Cp("[Реквизиты]\r\nГород=Тверь\r\n"));
    }
    // A character code page 1251 lacks is written as '?'.
    ini.WriteString("Реквизиты", "Город", "日本");
    EXPECT_EQ(IniFile::Parse(ini.Serialize()).ReadString("Реквизиты", "Город", ""), "??");
}

// ReadInteger takes decimal with blanks, $ hex and 0x hex, but rejects fractions, trailing text
// and values above INT32_MAX. Only "0" reads false here. ReadFloat takes a comma or a dot and an
// exponent, but rejects hex, several commas, inf, nan and overflow.
TEST(IniFile, TypedReadsFallBackToTheDefault) {
    struct Case {
        const char* text;
        int32_t integer;
        bool boolean;
        double real;
    };
    // Defaults: 7, true, 2.5.
    const Case cases[] = {
        {"12", 12, true, 12},
        {"  -3  ", -3, true, -3},
        {"0", 0, false, 0},
        {"$1F", 31, true, 2.5},
        {"0x10", 16, true, 2.5},
        {"0,5", 7, true, 0.5},
        {"0.5", 7, true, 0.5},
        {"-1,25E2", 7, true, -125},
        {"1,2,3", 7, true, 2.5},
        {"2147483648", 7, true, 2147483648.0},
        {"-2147483648", INT32_MIN, true, -2147483648.0},
        {"12abc", 7, true, 2.5},
        {"", 7, true, 2.5},
        {"inf", 7, true, 2.5},
        {"nan", 7, true, 2.5},
        {"1e999", 7, true, 2.5},
    };
    for (const Case& c : cases) {
        IniFile ini = IniFile::Parse(std::string("[s]\nk=") + c.text + "\n");
        EXPECT_EQ(ini.ReadInteger("s", "k", 7), c.integer) << c.text;
        EXPECT_EQ(ini.ReadBool("s", "k", true), c.boolean) << c.text;
        EXPECT_EQ(ini.ReadFloat("s", "k", 2.5), c.real) << c.text;
    }
    IniFile ini = IniFile::Parse("[s]\nk=70000\n");
    // 70000 lies outside 0..65535, so the default 300 is returned.
    EXPECT_EQ(ini.ReadRange("s", "k", 300, 0, 65535), 300);
    EXPECT_EQ(ini.ReadInteger("missing", "k", 5), 5);
}

TEST(IniFile, DateTimeValues) {
    struct Case {
        const char* text;
        bool reads;
        int y, mo, d, h, mi, s, ms;
    };
    // One-digit fields, a two-digit year and a date without time are accepted. An impossible day
    // or hour, trailing text, ISO order and a bare serial number are not.
    const Case cases[] = {
        {"14.03.2023 10:15:30", true, 2023, 3, 14, 10, 15, 30, 0},
        {"14.03.2023 10:15:30.250", true, 2023, 3, 14, 10, 15, 30, 250},
        {"4.3.2023 7:05", true, 2023, 3, 4, 7, 5, 0, 0},
        {"14.03.2023", true, 2023, 3, 14, 0, 0, 0, 0},  // how midnight is often written
        {"30.12.1899", true, 1899, 12, 30, 0, 0, 0, 0},
        {"01.02.23 08:00:00", true, 2023, 2, 1, 8, 0, 0, 0},
        {"31.02.2023", false, 0, 0, 0, 0, 0, 0, 0},
        {"14.03.2023 25:00:00", false, 0, 0, 0, 0, 0, 0, 0},
        {"14.03.2023 10:15:30 x", false, 0, 0, 0, 0, 0, 0, 0},
        {"2023-03-14", false, 0, 0, 0, 0, 0, 0, 0},
        {"45000,5", false, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto v = ParseDateTimeValue(c.text);
        ASSERT_EQ(v.has_value(), c.reads) << c.text;
        if (!v) continue;
        const DateTimeParts p = DecodeDateTime(*v);
        EXPECT_EQ((std::vector<int>{p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec}),
                  (std::vector<int>{c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms}))
            << c.text;
    }
    const TDateTime t = EncodeDateTime(2024, 2, 29, 23, 59, 58, 7);
    // Milliseconds are written only when nonzero, so midnight shows just 00:00:00.
    EXPECT_EQ(FormatDateTimeValue(t), "29.02.2024 23:59:58.007");
    EXPECT_EQ(FormatDateTimeValue(EncodeDate(2024, 2, 29)), "29.02.2024 00:00:00");
}

TEST(IniFile, FloatsAreWrittenWithACommaAndReadBackExactly) {
    // Exact equality for 1/3 and 1e-300 shows that the written text keeps enough digits to restore
    // the same double.
    for (double v : {0.5, -0.1, 1.0 / 3.0, 1e-300, 123456789.125, 0.0}) {
        const std::string text = FormatFloatValue(v);
        EXPECT_EQ(text.find('.'), std::string::npos) << text;
        EXPECT_EQ(ParseFloatValue(text), v) << text;
    }
    EXPECT_EQ(FormatFloatValue(0.5), "0,5");
}

// Line breaks become blanks (CR LF gives two, LF one), blanks around a value are trimmed on read,
// and only the first "=" splits the key from the value.
TEST(IniFile, ValuesCannotBreakTheLineStructure) {
    IniFile ini;
    ini.WriteString("s", "a", "one\r\ntwo\nthree");
    ini.WriteString("s", "b", "  blanks  ");
    ini.WriteString("s", "c", "x=y");
    IniFile back = IniFile::Parse(ini.Serialize());
    EXPECT_EQ(back.ReadString("s", "a", ""), "one  two three");
    EXPECT_EQ(back.ReadString("s", "b", ""), "blanks");
    EXPECT_EQ(back.ReadString("s", "c", ""), "x=y");
    EXPECT_EQ(back.Entries("s").size(), 3u);
}

TEST(IniFile, DuplicatesFirstWinsAndEraseRemovesEverySectionOfTheName) {
    // [a] and [A] are one section for lookup: the first k wins, and m is found in the later block.
    IniFile ini = IniFile::Parse("[a]\nk=1\nk=2\n[b]\nz=0\n[A]\nk=3\nm=4\n");
    EXPECT_EQ(ini.ReadInteger("a", "k", 0), 1);
    EXPECT_EQ(ini.ReadInteger("a", "m", 0), 4);  // found in the second [A]
    // Only the first k changes; the duplicate k=2 and the k=3 in [A] stay as they are.
    ini.WriteInteger("a", "k", 9);
    EXPECT_EQ(ini.Serialize(), "[a]\r\nk=9\r\nk=2\r\n[b]\r\nz=0\r\n[A]\r\nk=3\r\nm=4\r\n");
    // Entries lists every key of every block with that name, in file order and with duplicates.
    const auto entries = ini.Entries("A");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[3], (std::pair<std::string, std::string>("m", "4")));
    ini.EraseSection("A");
    EXPECT_EQ(ini.Serialize(), "[b]\r\nz=0\r\n");
    EXPECT_FALSE(ini.HasSection("a"));
    ini.WriteInteger("a", "k", 1);
    EXPECT_EQ(ini.Serialize(), "[b]\r\nz=0\r\n[a]\r\nk=1\r\n");
}

TEST(IniFile, DamagedFilesLoadWhatMakesSense) {
    struct Case {
        std::string bytes;
        int expected;  // "[s] k", default -1
    };
    // Cut files, CR-only breaks and a header without "]" still give what was read. A binary value,
    // UTF-16 text and keys before any header give the default, and 100000 stray "[" do not stop
    // the parse.
    const Case cases[] = {
        {"[s]\nk=12", 12},                                  // no final line break
        {"[s]\nk=1", 1},                                    // cut in the middle of "12"
        {"[s]\nk", -1},                                     // cut before "="
        {"[s", -1},                                         // cut in the header
        {std::string("[s]\nk=\0\x01\x02\n", 10), -1},        // binary value
        {std::string("\xFF\xFE[\0s\0]\0", 8), -1},          // another encoding (UTF-16)
        {"[s]\rk=5\r", 5},                                  // old Mac line breaks
        {"[s\nk=6\n", 6},                                   // header without "]"
        {"k=1\n[s]\n  k  =  8  \n", 8},                     // key before any section is not in [s]
        {std::string(100000, '[') + "\n[s]\nk=3", 3},
    };
    for (const Case& c : cases) {
        IniFile ini = IniFile::Parse(c.bytes);
        EXPECT_EQ(ini.ReadInteger("s", "k", -1), c.expected) << c.bytes.substr(0, 20);
        // Whatever was read survives a write and a second parse.
        ini.WriteInteger("s", "new", 42);
        EXPECT_EQ(IniFile::Parse(ini.Serialize()).ReadInteger("s", "new", 0), 42);
    }
}

// A missing file loads empty; Save writes code page 1251 with CR LF, and loading a folder throws
// EFileError.
TEST(IniFile, LoadAndSaveOnDisk) {
    testutil::TempDir dir;
    const std::string path = dir.file("silotherm.INI");
    EXPECT_FALSE(IniFile::Load(path).HasSection("s"));  // a first start: no file, no error
    IniFile ini;
    ini.WriteString("Общие", "КЗ", "замыкание");
    ini.Save(path);
    EXPECT_EQ(testutil::ReadFile(path), Cp("[Общие]\r\nКЗ=замыкание\r\n"));
    EXPECT_EQ(IniFile::Load(path).ReadString("Общие", "КЗ", ""), "замыкание");
    EXPECT_THROW(IniFile::Load(dir.path()), EFileError);  // a folder is not a settings file
}
