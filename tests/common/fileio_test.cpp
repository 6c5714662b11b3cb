#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>

#include "common/errors.h"
#include "common/fileio.h"
#include "testutil.h"

using namespace silotherm;

namespace {

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EFileError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(FileIO, BoundedReadRefusesWhatIsNotARegularFileOrTooLarge) {
    testutil::TempDir dir;
    const std::string small = dir.file("small.txt");
    std::ofstream(small) << "abc";
    EXPECT_EQ(ReadFileLimited(small, 3), "abc");

    struct Case {
        std::string path;
        uint64_t limit;
        const char* expected;
    };
    const Case cases[] = {
        {small, 2, "слишком велик"},
        {"/dev/zero", 1 << 20, "не является обычным файлом"},
        {dir.path(), 1 << 20, "не является обычным файлом"},
        {dir.file("missing"), 1 << 20, "Нет такого файла или каталога"},
    };
    for (const auto& c : cases) {
        const std::string msg = ErrorOf([&] { ReadFileLimited(c.path, c.limit); });
        EXPECT_NE(msg.find(c.expected), std::string::npos) << c.path << ": " << msg;
    }
}

TEST(FileIO, AtomicWriteReplacesWholeOrLeavesTheOldFile) {
    testutil::TempDir dir;
    const std::string target = dir.file("data.xml");
    WriteFileAtomic(target, "old");
    {
        AtomicFileWriter w(target);
        w.Write(std::string(3 << 20, 'x'));  // larger than the write buffer
        // Not committed: the old content stays and no temporary is left.
    }
    EXPECT_EQ(testutil::ReadFile(target), "old");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()) == false);
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename(), "data.xml");  // no temporary left

    WriteFileAtomic(target, "new");
    EXPECT_EQ(testutil::ReadFile(target), "new");

    // A folder that cannot be written: the save fails and the old file stays.
    if (::geteuid() != 0) {
        ::chmod(dir.path().c_str(), 0555);
        EXPECT_NE(ErrorOf([&] { WriteFileAtomic(target, "newer"); }).find("Доступ запрещён"),
                  std::string::npos);
        ::chmod(dir.path().c_str(), 0755);
        EXPECT_EQ(testutil::ReadFile(target), "new");
    }
    // The folder is gone: the error names the file.
    EXPECT_NE(ErrorOf([&] { WriteFileAtomic(dir.file("gone/x.xml"), "a"); }).find("gone/x.xml.tmp"),
              std::string::npos);
}

// Two saves of one file at once (two programs, or a save on the data file's
// writer thread and one on the main thread) each write a temporary file of
// their own: both complete, and the file is one of them whole.
TEST(FileIO, TwoSavesOfOneFileAtOnceNeverShareATemporary) {
    testutil::TempDir dir;
    const std::string target = dir.file("baza.dxml");
    const std::string a(2 << 20, 'a'), b(3 << 20, 'b');
    {
        AtomicFileWriter first(target);
        AtomicFileWriter second(target);
        EXPECT_NE(first.TempPath(), second.TempPath());
        first.Write(a);
        second.Write(b);
        second.Commit();
        EXPECT_EQ(testutil::ReadFile(target), b);
        first.Commit();
    }
    EXPECT_EQ(testutil::ReadFile(target), a);
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// What a killed save leaves is recognised by its name and removed once its
// process is gone; nothing else is touched.
TEST(FileIO, StaleTemporariesOfDeadProcessesAreRemovedAndNothingElse) {
    testutil::TempDir dir;
    // 2^22 + 1 lies beyond any process id.
    const std::string dead = std::to_string((1 << 22) + 1);
    const std::string alive = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {"baza.dxml.tmp-" + dead + "-0123abcd", true},
        {"SiloBins.xml.tmp-" + dead + "-ffffffff", true},
        {"baza.dxml.tmp-" + alive + "-0123abcd", false},  // a save running now
        {"baza.dxml.tmp", false},                          // not a name we make
        {"baza.dxml.tmp-" + dead + "-0123ABCD", false},
        {"baza.dxml.tmp-" + dead + "-0123abc", false},
        {"baza.dxml.tmp-x1-0123abcd", false},
        {".tmp-" + dead + "-0123abcd", false},
        {"notes.txt", false},
    };
    for (const Case& c : cases) std::ofstream(dir.file(c.name)) << "x";
    std::filesystem::create_directory(dir.file("folder.tmp-" + dead + "-0123abcd"));
    const std::vector<std::string> removed = RemoveStaleTempFiles(dir.path());
    EXPECT_EQ(removed.size(), 2u);
    for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(dir.file(c.name)), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.tmp-" + dead + "-0123abcd")));
}

TEST(FileIO, SystemErrorsReadInRussianAndOthersKeepTheSystemText) {
    EXPECT_EQ(SystemErrorText(EBUSY), "Устройство или ресурс занято");
    EXPECT_EQ(SystemErrorText(ENOSPC), "Нет места на диске");
    EXPECT_EQ(SystemErrorMessage("Порт", EIO), "Порт: Ошибка ввода-вывода");
    EXPECT_FALSE(SystemErrorText(EPIPE).empty());
}
