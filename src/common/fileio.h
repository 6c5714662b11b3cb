// Reading and writing the program's files safely.
//
// Every file the program reads comes from outside (a settings file copied from
// another workstation, a data file on a network share, a path typed by the
// operator), so readers refuse what is not a regular file or is larger than a
// sane limit for its kind instead of reading without end. Every file the
// program writes is written beside its target and renamed over it, so a crash,
// a full disk or a pulled plug leaves either the old or the new file whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace silotherm {

// Sane upper bounds for the kinds of files the program reads.
inline constexpr uint64_t kMaxProcedureFileBytes = 1ull << 20;    // a procedure text
inline constexpr uint64_t kMaxSettingsFileBytes = 16ull << 20;    // the INI file
inline constexpr uint64_t kMaxLayoutFileBytes = 64ull << 20;      // the silo-building layout
inline constexpr uint64_t kMaxPlantFileBytes = 64ull << 20;       // a simulator plant
inline constexpr uint64_t kMaxDataFileBytes = 16ull << 30;        // years of polls of a large plant

// The operating system's error as the operator should read it: Russian texts
// for the errors a port or a file meets (no such file, access denied, busy,
// input/output error, not a terminal, no such device, read-only, disk full...),
// the system's own text for the rest.
std::string SystemErrorText(int err);

// "<what>: <SystemErrorText(err)>".
std::string SystemErrorMessage(std::string_view what, int err);

// Size of a regular file that may be read whole. Throws EFileError (Russian
// message naming the file) when the file cannot be opened, is not a regular
// file (a device, a pipe, a folder) or is larger than maxBytes.
uint64_t CheckReadableFile(const std::string& path, uint64_t maxBytes);

// The whole file, after CheckReadableFile. Throws EFileError.
std::string ReadFileLimited(const std::string& path, uint64_t maxBytes);

// Writes a file through a temporary file of its own beside the target,
// "<path>.tmp-<pid>-<8 hex digits>", created exclusively: two saves of one
// file (two programs, or two threads) never write into each other's
// temporary. The temporary file is written, flushed to the disk and renamed
// over the target, then the folder is flushed. On any failure the temporary
// file is removed, the target is left untouched and EFileError is thrown.
//
//   AtomicFileWriter w(path);
//   w.Write(...); ...
//   w.Commit();              // without Commit the destructor discards the file
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void Write(std::string_view data);
    void Commit();

    const std::string& Path() const { return path_; }
    const std::string& TempPath() const { return tmp_; }

private:
    void FlushBuffer();
    void Discard() noexcept;

    std::string path_;
    std::string tmp_;
    int fd_ = -1;
    std::string buffer_;
    bool committed_ = false;
};

// One-shot form of AtomicFileWriter.
void WriteFileAtomic(const std::string& path, std::string_view contents);

// Whether a file name (without its folder) is one of AtomicFileWriter's
// temporary names; `pid` receives the process that made it.
bool IsAtomicTempName(std::string_view name, int* pid = nullptr);

// Removes the temporary files that saves killed part way left in `folder`:
// only AtomicFileWriter's names, and only those whose process is gone.
// Call it only while holding the folder's lock (folderlock.h), so that no
// save of another program is running there. Returns the names removed.
std::vector<std::string> RemoveStaleTempFiles(const std::string& folder);

}  // namespace silotherm
