// One writer at a time in a program folder.
//
// The settings, the layout and the data file of a folder are each read whole
// at the start and written whole later; two programs working in one folder
// (two headless polls, or a poll and the window) would each write back what
// they read and silently drop the other's changes. So whatever writes in a
// program folder first takes its lock: an advisory flock on "silotherm.lock"
// in the folder, held for as long as the program works there. The holder's
// process id is written into the file so that the one that waits can name it.
//
// The lock belongs to the open file: it goes when the holder closes it or
// dies (a killed program never leaves the folder locked), and a second
// FolderLock on the same folder in the same process is refused like another
// process. The file itself stays in the folder.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "common/errors.h"

namespace silotherm {

inline constexpr char kFolderLockFileName[] = "silotherm.lock";

// The folder is held by another program. The message names the folder and
// the holder's process id.
class EFolderBusy : public Exception {
public:
    EFolderBusy(const std::string& folder, int holderPid);
    const std::string& Folder() const { return folder_; }
    int HolderPid() const { return holder_; }  // 0 when the holder did not say

private:
    std::string folder_;
    int holder_;
};

// Owned by the thread that took it (the window's main thread, a CLI command);
// not for sharing between threads.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { Release(); }
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the folder's lock, trying again for up to `wait` while another
    // program holds it. Throws EFolderBusy when it is still held then, and
    // EFileError when the lock file cannot be opened (a folder that does not
    // exist or may not be written). Once taken, the temporary files of saves
    // killed part way are removed from the folder (StaleFilesRemoved).
    static FolderLock Acquire(const std::string& folder,
                              std::chrono::milliseconds wait = std::chrono::milliseconds(0));

    bool Held() const { return fd_ >= 0; }
    const std::string& Folder() const { return folder_; }
    const std::vector<std::string>& StaleFilesRemoved() const { return staleRemoved_; }
    void Release() noexcept;

    // The process id the holder wrote into the folder's lock file (0 when
    // none can be read). For messages only: the lock, not the file, decides.
    static int RecordedHolder(const std::string& folder);

private:
    int fd_ = -1;
    std::string folder_;
    std::vector<std::string> staleRemoved_;
};

}  // namespace silotherm
