// The files of one box on disk: the data file (the frame log), the lock file
// held while the box is open, and the compaction copy. Synchronous POSIX I/O;
// the owner runs one call at a time (a worker thread may make the call).
// Plain C++: no Qt here.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "hive/box_frame.h"

namespace md {

// A file operation of a box failed; the text says what and why.
class BoxIoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BoxFrameLoc {
    uint64_t offset = 0;
    uint32_t length = 0;
};

class BoxFile {
public:
    static constexpr const char* kDataExtension = ".hive";
    static constexpr const char* kLockText = "{\"isolated\":false}";
    static constexpr size_t kCopyBlock = 64000;

    // Opens box `name` (already lower-cased) in `directory`, created when
    // missing: picks the data file, takes the lock, checks the log frame by
    // frame calling onFrame(frame, offset) in file order (values unbuilt:
    // they point into mapping()) and cuts off a damaged tail.
    // Throws BoxIoError, also for a frame that cannot be decoded.
    static std::unique_ptr<BoxFile> open(
        std::string directory, const std::string& name,
        const std::function<void(ParsedFrame&&, uint64_t offset)>& onFrame);
    ~BoxFile();
    BoxFile(const BoxFile&) = delete;
    BoxFile& operator=(const BoxFile&) = delete;

    uint64_t logEnd() const { return end_; }
    // Bytes cut off a damaged tail at open.
    uint64_t cutBytes() const { return cut_; }
    const std::string& dataPath() const { return dataPath_; }
    // The read-only mapping of the log as it was at open; frames handed to
    // onFrame point into it. Stays valid after compaction replaces the file.
    std::shared_ptr<const void> mapping() const { return mapping_; }

    // Appends at the end of the log and waits until the bytes are on disk.
    // On failure the file is cut back to its old end and BoxIoError thrown.
    void append(const char* data, size_t size);
    // Rewrites the log with just the given frames (ascending offsets), copied
    // byte for byte in blocks; returns the new end of the log. On failure the
    // data file is left as it was.
    uint64_t compact(const std::vector<BoxFrameLoc>& frames);

private:
    BoxFile() = default;
    void reopenData();

    std::string directory_;
    std::string dataPath_;
    std::string lockPath_;
    int fd_ = -1;
    int lockFd_ = -1;
    uint64_t end_ = 0;
    uint64_t cut_ = 0;
    bool registered_ = false;
    std::shared_ptr<const void> mapping_;
};

}  // namespace md
