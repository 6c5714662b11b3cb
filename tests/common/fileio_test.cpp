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
    EXPECT_FALSE(std::filesystem::exists(target + ".tmp"));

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

TEST(FileIO, SystemErrorsReadInRussianAndOthersKeepTheSystemText) {
    EXPECT_EQ(SystemErrorText(EBUSY), "Устройство или ресурс занято");
    EXPECT_EQ(SystemErrorText(ENOSPC), "Нет места на диске");
    EXPECT_EQ(SystemErrorMessage("Порт", EIO), "Порт: Ошибка ввода-вывода");
    EXPECT_FALSE(SystemErrorText(EPIPE).empty());
}
