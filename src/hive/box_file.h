// The files of one box on disk: the data file (the frame log), the lock file
// held while the box is open, the compaction copy, and the damaged bytes an
// open had to cut off, kept beside the box. Synchronous POSIX I/O; the owner
// runs one call at a time (a worker thread may make the call).
// Plain C++: no Qt here.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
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

// A run of one repeated byte in the damaged bytes, noted by where it was
// instead of being copied aside.
struct BoxByteRun {
    uint64_t offset = 0;  // in the file as it was found
    uint64_t length = 0;
    uint8_t byte = 0;
};

class BoxFile {
public:
    static constexpr const char* kDataExtension = ".hive";
    static constexpr const char* kLockText = "{\"isolated\":false}";
    static constexpr size_t kCopyBlock = 64000;
    // Files "<name>.hive.damaged-<time>" kept per box; older ones are removed.
    static constexpr size_t kKeptDamaged = 3;
    // Blocks reserved past the end of the log: an eighth of it, within these.
    static constexpr uint64_t kReserveMin = 1u << 20;
    static constexpr uint64_t kReserveMax = 8u << 20;
    // Checksum work allowed to find intact frames after damage, beyond
    // eight times the file's size.
    static constexpr uint64_t kResyncBudgetMin = 64u << 20;
    // Runs of one byte at least this long are noted, not copied aside; the
    // first kNotedRuns are kept by place, the rest only counted.
    static constexpr uint64_t kLeftOutRun = 4096;
    static constexpr size_t kNotedRuns = 8;

    // Opens box `name` (already lower-cased) in `directory`, created when
    // missing: takes the lock (before touching any other file of the box),
    // picks the data file, checks the log frame by frame calling
    // onFrame(frame, offset) in file order (values unbuilt: they point into
    // mapping()). Damaged stretches are kept beside the box and cut out; the
    // intact frames after them stay, in order (offsets as after the cut).
    // A frame whose checksum holds but whose content this version cannot
    // decode is set aside the same way. Long runs of one byte in the damage
    // are only noted (leftOutRuns); when nothing else is damaged no file is
    // kept. Damage is walked in bounded memory, its pages let go behind the
    // walk. Throws BoxIoError, also when the damaged bytes cannot be kept
    // (then nothing is cut).
    static std::unique_ptr<BoxFile> open(
        std::string directory, const std::string& name,
        const std::function<void(ParsedFrame&&, uint64_t offset)>& onFrame);
    ~BoxFile();
    BoxFile(const BoxFile&) = delete;
    BoxFile& operator=(const BoxFile&) = delete;

    uint64_t logEnd() const { return end_; }
    // Bytes cut off a damaged tail at open, and the file that keeps them
    // (empty when nothing was cut).
    uint64_t cutBytes() const { return cut_; }
    // About how many frames the cut stretches held (0 when nothing was cut).
    uint32_t lostFrames() const { return lost_; }
    const std::string& setAsidePath() const { return setAside_; }
    // The runs of one byte left out of the kept file: the first kNotedRuns by
    // place, and how many there were and their bytes in all.
    const std::vector<BoxByteRun>& leftOutRuns() const { return runs_; }
    uint64_t leftOutRunCount() const { return runCount_; }
    uint64_t leftOutBytes() const { return runBytes_; }
    // Of the set-aside frames, those that checked but could not be decoded,
    // and where the first was and why ("offset 40 (undecodable value)").
    uint32_t unreadableFrames() const { return unreadable_; }
    const std::string& unreadableNote() const { return unreadableNote_; }
    const std::string& dataPath() const { return dataPath_; }
    // The read-only mapping of the log as it was at open; frames handed to
    // onFrame point into it. Stays valid after compaction replaces the file.
    std::shared_ptr<const void> mapping() const { return mapping_; }

    // Appends at the end of the log and waits until the bytes are on disk.
    // On failure the file is cut back to its old end and BoxIoError thrown.
    // Disk blocks past the end are reserved ahead (the file's size stays the
    // log's end), so a sync need not also record new blocks.
    void append(const char* data, size_t size);
    // Rewrites the log with just the given frames (ascending offsets), copied
    // byte for byte in blocks; returns the new end of the log. On failure the
    // data file is left as it was.
    uint64_t compact(const std::vector<BoxFrameLoc>& frames);

private:
    // Device and inode of an open file, which no spelling of its path disguises.
    using FileId = std::pair<uint64_t, uint64_t>;

    BoxFile() = default;
    void reopenData();
    void rewriteWithout(const uint8_t* base, uint64_t fileSize,
                        const std::vector<std::pair<uint64_t, uint64_t>>& damaged);
    void reserveFor(size_t size);
    void releaseReserve();
    // Notes a file as held by an open box of this process; false when one already holds it.
    bool track(int fd);
    void untrack(FileId id);

    std::string directory_;
    std::string dataPath_;
    std::string lockPath_;
    int fd_ = -1;
    int lockFd_ = -1;
    uint64_t end_ = 0;
    uint64_t cut_ = 0;
    uint32_t lost_ = 0;
    uint32_t unreadable_ = 0;
    std::string unreadableNote_;
    uint64_t reserved_ = 0;  // blocks are allocated up to here
    bool canReserve_ = true;
    std::string setAside_;
    std::vector<BoxByteRun> runs_;
    uint64_t runCount_ = 0;
    uint64_t runBytes_ = 0;
    std::vector<FileId> tracked_;  // lock and data file, while open
    std::shared_ptr<const void> mapping_;
};

}  // namespace md
