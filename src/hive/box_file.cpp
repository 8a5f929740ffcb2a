// Kept whole: one data file's life over one descriptor and mapping (lock,
// open with recovery, append, compaction).
#include "hive/box_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>

namespace md {
namespace {
// Brings a range of a mapping into memory at once (Linux 5.14 on).
#ifdef MADV_POPULATE_READ
constexpr int kMadvisePopulateRead = MADV_POPULATE_READ;
#else
constexpr int kMadvisePopulateRead = 22;
#endif
// How far ahead of the walk over intact frames their pages are brought in.
constexpr uint64_t kPopulateStep = 4u << 20;

std::string sysError(const std::string& what, int err) {
    return what + ": " + std::strerror(err);
}

// The lock excludes other programs; boxes open in this process are tracked
// here too, by the identity of their files rather than by path text.
// Never destroyed: boxes closed during exit still untrack themselves.
std::mutex& registryMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::set<std::pair<uint64_t, uint64_t>>& openFiles() {
    static auto* s = new std::set<std::pair<uint64_t, uint64_t>>;
    return *s;
}

void syncDirectory(const std::string& dir) {
    const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    ::fsync(d);
    ::close(d);
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool writeAll(int fd, const char* data, size_t size, uint64_t offset, int& err) {
    size_t done = 0;
    while (done < size) {
        const ssize_t w = ::pwrite(fd, data + done, size - done, off_t(offset + done));
        if (w < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        done += size_t(w);
    }
    return true;
}

// Reads up to size bytes at offset; returns the count read (short at EOF) or -1.
ssize_t readAt(int fd, char* data, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t r = ::pread(fd, data + done, size - done, off_t(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        done += size_t(r);
    }
    return ssize_t(done);
}

// "20261215-151907-123": UTC, fixed width, so names sort by time.
std::string timeStamp() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    ::gmtime_r(&now.tv_sec, &utc);
    char buf[32];
    const size_t n = std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &utc);
    std::snprintf(buf + n, sizeof buf - n, "-%03d", int(now.tv_nsec / 1000000));
    return buf;
}

// Lets the pages of [from, to) of a mapping at `base` go (the whole pages
// inside it); a later read maps them again from the file.
void releasePages(const uint8_t* base, uint64_t from, uint64_t to) {
    static const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
    const uint64_t a = (from + page - 1) / page * page;
    const uint64_t b = to / page * page;
    if (b > a) ::madvise(const_cast<uint8_t*>(base) + a, size_t(b - a), MADV_DONTNEED);
}

// Writes the pieces [from, to) of the mapping at `base`, one after the
// other, into a new file "<dataPath>.damaged-<time>" and makes it durable;
// returns its path. The bytes go out in blocks, straight from the mapping.
// Throws BoxIoError.
std::string keepAside(const std::string& directory, const std::string& dataPath,
                      const uint8_t* base,
                      const std::vector<std::pair<uint64_t, uint64_t>>& pieces) {
    const std::string base_ = dataPath + ".damaged-" + timeStamp();
    std::string path = base_;
    int fd = -1;
    for (int i = 2; fd < 0; ++i) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && (errno != EEXIST || i > 100))
            throw BoxIoError(
                sysError("Could not keep the damaged end of " + dataPath + " in " + path, errno));
        if (fd < 0) path = base_ + "-" + std::to_string(i);
    }
    constexpr uint64_t kBlock = 1u << 20;
    int err = 0;
    bool ok = true;
    uint64_t written = 0;
    for (const auto& [from, to] : pieces) {
        for (uint64_t at = from; ok && at < to;) {
            const uint64_t n = std::min<uint64_t>(kBlock, to - at);
            ok = writeAll(fd, reinterpret_cast<const char*>(base + at), size_t(n), written, err);
            releasePages(base, at, at + n);
            written += n;
            at += n;
        }
    }
    if (ok && ::fsync(fd) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::close(fd);
        ::unlink(path.c_str());
        throw BoxIoError(
            sysError("Could not keep the damaged end of " + dataPath + " in " + path, err));
    }
    ::close(fd);
    syncDirectory(directory);
    return path;
}

// Removes the oldest kept files of a box beyond `keep`, never `newest`.
void pruneKeptAside(const std::string& directory, const std::string& dataPath,
                    const std::string& newest, size_t keep) {
    const std::string prefix = std::filesystem::path(dataPath).filename().string() + ".damaged-";
    std::vector<std::string> kept;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0 && entry.path().string() != newest)
            kept.push_back(entry.path().string());
    }
    if (kept.size() + 1 <= keep) return;
    std::sort(kept.begin(), kept.end());
    for (size_t i = 0; i + keep < kept.size() + 1; ++i) ::unlink(kept[i].c_str());
}
}  // namespace

std::unique_ptr<BoxFile> BoxFile::open(
    std::string directory, const std::string& name,
    const std::function<void(ParsedFrame&&, uint64_t offset)>& onFrame) {
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) throw BoxIoError("Could not create the folder " + directory + ": " + ec.message());

    std::unique_ptr<BoxFile> f(new BoxFile);
    f->directory_ = directory;
    f->dataPath_ = directory + "/" + name + kDataExtension;
    f->lockPath_ = directory + "/" + name + ".lock";

    // The lock first: until the box is ours, none of its files is touched
    // (another owner may be in the middle of a compaction).
    f->lockFd_ = ::open(f->lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (f->lockFd_ < 0) throw BoxIoError(sysError("Could not open " + f->lockPath_, errno));
    if (!f->track(f->lockFd_)) throw BoxIoError("Box \"" + name + "\" is already open.");
    // An open-file-description lock: closing another descriptor of the file
    // in this process does not drop it, and it conflicts with other programs'
    // record locks as well.
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    if (::fcntl(f->lockFd_, F_OFD_SETLK, &lk) != 0)
        throw BoxIoError("Box \"" + name + "\" is in use by another program.");
    int err = 0;
    if (::ftruncate(f->lockFd_, 0) != 0 ||
        !writeAll(f->lockFd_, kLockText, std::strlen(kLockText), 0, err))
        throw BoxIoError(sysError("Could not write " + f->lockPath_, err ? err : errno));

    const std::string copyPath = f->dataPath_ + "c";
    if (exists(f->dataPath_)) {
        if (exists(copyPath)) ::unlink(copyPath.c_str());
    } else if (exists(copyPath)) {
        // An interrupted compaction had finished its copy.
        if (::rename(copyPath.c_str(), f->dataPath_.c_str()) != 0)
            throw BoxIoError(sysError("Could not restore " + copyPath, errno));
        syncDirectory(directory);
    }
    const bool created = !exists(f->dataPath_);
    f->fd_ = ::open(f->dataPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (f->fd_ < 0) throw BoxIoError(sysError("Could not open " + f->dataPath_, errno));
    if (created) syncDirectory(directory);
    // The same data file reached through another lock file (a link).
    if (!f->track(f->fd_)) throw BoxIoError("Box \"" + name + "\" is already open.");

    struct stat st;
    if (::fstat(f->fd_, &st) != 0) throw BoxIoError(sysError("Could not read " + f->dataPath_, errno));
    const uint64_t fileSize = uint64_t(st.st_size);

    // The log is mapped, not copied: values stay in the mapping until read.
    // Pages are brought in ahead of the walk over intact frames; damage is
    // walked without that, and its pages are let go behind the walk, so that
    // a file of garbage costs no more memory than a few steps of it.
    const uint8_t* base = nullptr;
    if (fileSize > 0) {
        void* m = ::mmap(nullptr, size_t(fileSize), PROT_READ, MAP_PRIVATE, f->fd_, 0);
        if (m == MAP_FAILED) throw BoxIoError(sysError("Could not read " + f->dataPath_, errno));
        const size_t mapped = size_t(fileSize);
        f->mapping_ = std::shared_ptr<const void>(
            m, [mapped](const void* p) { ::munmap(const_cast<void*>(p), mapped); });
        base = static_cast<const uint8_t*>(m);
    }
    const ReleaseBytes release = [base](uint64_t from, uint64_t to) { releasePages(base, from, to); };
    uint64_t populated = 0;
    auto populateAhead = [&](uint64_t pos) {
        if (populated >= fileSize || pos + kPopulateStep / 2 < populated) return;
        static const uint64_t page = uint64_t(::sysconf(_SC_PAGESIZE));
        const uint64_t from = std::max(populated, pos) / page * page;
        const uint64_t to = std::min(fileSize, pos + kPopulateStep);
        // Only a hint: where it is refused, the pages come in as they are read.
        ::madvise(const_cast<uint8_t*>(base) + from, size_t(to - from), kMadvisePopulateRead);
        populated = to;
    };
    // A damaged frame hides none after it: the walk goes on from the next
    // frame that checks, and only the stretches in between are set aside.
    std::vector<std::pair<uint64_t, uint64_t>> damaged;  // [from, to) in the file
    std::vector<size_t> whole;  // those of them that are frames that check, kept exactly
    uint64_t budget = kResyncBudgetMin + 8 * fileSize;
    uint64_t pos = 0;
    uint64_t shift = 0;  // damaged bytes before pos: where frames move to
    for (;;) {
        ParsedFrame frame;
        std::string why;
        const uint64_t left = fileSize - pos;
        populateAhead(pos);
        const auto status = readFrame(base + pos, size_t(left), left, frame, &why, false);
        if (status == FrameStatus::ok) {
            const uint32_t length = frame.length;
            onFrame(std::move(frame), pos - shift);
            pos += length;
            continue;
        }
        if (status == FrameStatus::invalid) {
            // It checks, so it was written whole, maybe by a newer version or
            // another program: its bytes are kept aside exactly, the records
            // around it stay readable.
            uint32_t length;
            std::memcpy(&length, base + pos, 4);
            if (f->unreadable_ == 0)
                f->unreadableNote_ = "offset " + std::to_string(pos) + " (" + why + ")";
            ++f->unreadable_;
            damaged.emplace_back(pos, pos + length);
            whole.push_back(damaged.size() - 1);
            shift += length;
            pos += length;
            continue;
        }
        if (status == FrameStatus::end) break;
        const uint64_t next = findNextFrame(base, fileSize, pos, &budget, release);
        release(pos, next);
        damaged.emplace_back(pos, next);
        shift += next - pos;
        pos = next;
    }
    if (damaged.empty()) {
        f->end_ = f->reserved_ = fileSize;
        return f;
    }
    // Long runs of one byte (a zeroed tail, an erased block) are noted by
    // place; everything else of the damage is copied aside.
    std::vector<std::pair<uint64_t, uint64_t>> pieces;
    for (size_t i = 0, w = 0; i < damaged.size(); ++i) {
        const auto [from, to] = damaged[i];
        if (w < whole.size() && whole[w] == i) {
            ++w;
            pieces.emplace_back(from, to);
            continue;
        }
        uint64_t piece = from;
        for (uint64_t at = from; at < to;) {
            const uint64_t run = byteRunLength(base, at, to, release);
            if (run >= kLeftOutRun) {
                if (at > piece) pieces.emplace_back(piece, at);
                if (f->runs_.size() < kNotedRuns) f->runs_.push_back({at, run, base[at]});
                ++f->runCount_;
                f->runBytes_ += run;
                piece = at + run;
            }
            at += run;
        }
        if (to > piece) pieces.emplace_back(piece, to);
    }
    for (const auto& [from, to] : pieces) {
        f->lost_ += framesInDamage(base + from, to - from);
        release(from, to);
    }
    // What is cut may be all a user had (a foreign or damaged first frame):
    // keep it before cutting, or do not open.
    if (!pieces.empty()) {
        f->setAside_ = keepAside(directory, f->dataPath_, base, pieces);
        pruneKeptAside(directory, f->dataPath_, f->setAside_, kKeptDamaged);
    }
    f->cut_ = shift;
    f->end_ = f->reserved_ = fileSize - shift;
    if (damaged.size() == 1 && damaged[0].second == fileSize) {
        // Only the tail: cutting it leaves the intact frames where they are.
        if (::ftruncate(f->fd_, off_t(f->end_)) != 0 || ::fdatasync(f->fd_) != 0)
            throw BoxIoError(sysError("Could not repair " + f->dataPath_, errno));
    } else {
        f->rewriteWithout(base, fileSize, damaged);
    }
    return f;
}

void BoxFile::rewriteWithout(const uint8_t* base, uint64_t fileSize,
                             const std::vector<std::pair<uint64_t, uint64_t>>& damaged) {
    // The intact frames go to the compaction copy, which then replaces the
    // log: killed before the move, the next open finds the old log and
    // repairs it again; after it, the log is whole.
    const std::string copyPath = dataPath_ + "c";
    const int out = ::open(copyPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) throw BoxIoError(sysError("Could not repair " + dataPath_, errno));
    auto fail = [&](int err) {
        ::close(out);
        ::unlink(copyPath.c_str());
        throw BoxIoError(sysError("Could not repair " + dataPath_, err));
    };
    uint64_t written = 0;
    uint64_t from = 0;
    int err = 0;
    for (size_t i = 0; i <= damaged.size(); ++i) {
        const uint64_t to = i < damaged.size() ? damaged[i].first : fileSize;
        for (uint64_t at = from; at < to;) {
            const size_t n = size_t(std::min<uint64_t>(kCopyBlock, to - at));
            if (!writeAll(out, reinterpret_cast<const char*>(base + at), n, written, err))
                fail(err);
            written += n;
            at += n;
        }
        if (i < damaged.size()) from = damaged[i].second;
    }
    if (::fsync(out) != 0) fail(errno);
    ::close(out);
    if (::rename(copyPath.c_str(), dataPath_.c_str()) != 0) {
        err = errno;
        ::unlink(copyPath.c_str());
        throw BoxIoError(sysError("Could not repair " + dataPath_, err));
    }
    syncDirectory(directory_);
    // The mapping stays on the old file: the frames handed out point into it.
    reopenData();
}

BoxFile::~BoxFile() {
    releaseReserve();
    if (fd_ >= 0) ::close(fd_);
    if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
    for (const FileId& id : tracked_) untrack(id);
}

bool BoxFile::track(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) throw BoxIoError(sysError("Could not read " + dataPath_, errno));
    const FileId id{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    std::lock_guard<std::mutex> g(registryMutex());
    if (!openFiles().insert(id).second) return false;
    tracked_.push_back(id);
    return true;
}

void BoxFile::untrack(FileId id) {
    std::lock_guard<std::mutex> g(registryMutex());
    openFiles().erase(id);
}

void BoxFile::reserveFor(size_t size) {
    if (!canReserve_ || end_ + size <= reserved_) return;
    const uint64_t ahead = std::clamp<uint64_t>(end_ / 8, kReserveMin, kReserveMax);
    const uint64_t from = std::max(reserved_, end_);
    const uint64_t until = end_ + size + ahead;
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, off_t(from), off_t(until - from)) == 0)
        reserved_ = until;
    else if (errno == EOPNOTSUPP || errno == ENOSYS)
        canReserve_ = false;  // this file system appends without it
}

void BoxFile::releaseReserve() {
    if (fd_ >= 0 && reserved_ > end_)
        ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(end_),
                    off_t(reserved_ - end_));
    reserved_ = end_;
}

void BoxFile::append(const char* data, size_t size) {
    if (fd_ < 0) throw BoxIoError("The file of this box is not open.");
    reserveFor(size);
    int err = 0;
    bool ok = writeAll(fd_, data, size, end_, err);
    if (ok && ::fdatasync(fd_) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        // Leave the log exactly as it was before this append.
        if (::ftruncate(fd_, off_t(end_)) == 0) ::fdatasync(fd_);
        reserved_ = end_;  // a cut frees the blocks past it too
        throw BoxIoError(sysError("Could not write " + dataPath_, err));
    }
    end_ += size;
}

uint64_t BoxFile::compact(const std::vector<BoxFrameLoc>& frames) {
    if (fd_ < 0) throw BoxIoError("The file of this box is not open.");
    const std::string copyPath = dataPath_ + "c";
    const int out = ::open(copyPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) throw BoxIoError(sysError("Could not compact box", errno));
    auto fail = [&](const std::string& message) {
        ::close(out);
        ::unlink(copyPath.c_str());
        throw BoxIoError(message);
    };

    std::vector<char> in(kCopyBlock);
    uint64_t blockStart = 0;
    size_t blockLen = 0;
    std::string pending;
    pending.reserve(2 * kCopyBlock);
    uint64_t written = 0;
    int err = 0;
    for (const auto& fr : frames) {
        uint64_t pos = fr.offset;
        uint64_t left = fr.length;
        while (left > 0) {
            if (pos < blockStart || pos >= blockStart + blockLen) {
                const ssize_t got = readAt(fd_, in.data(), kCopyBlock, pos);
                if (got < 0) fail(sysError("Could not compact box", errno));
                if (got == 0) fail("Could not compact box: Unexpected EOF.");
                blockStart = pos;
                blockLen = size_t(got);
            }
            const size_t n = size_t(std::min<uint64_t>(left, blockStart + blockLen - pos));
            pending.append(in.data() + (pos - blockStart), n);
            pos += n;
            left -= n;
            if (pending.size() >= kCopyBlock) {
                if (!writeAll(out, pending.data(), kCopyBlock, written, err))
                    fail(sysError("Could not compact box", err));
                written += kCopyBlock;
                pending.erase(0, kCopyBlock);
            }
        }
    }
    if (!pending.empty()) {
        if (!writeAll(out, pending.data(), pending.size(), written, err))
            fail(sysError("Could not compact box", err));
        written += pending.size();
    }
    if (::fsync(out) != 0) fail(sysError("Could not compact box", errno));
    ::close(out);
    if (::rename(copyPath.c_str(), dataPath_.c_str()) != 0) {
        err = errno;
        ::unlink(copyPath.c_str());
        throw BoxIoError(sysError("Could not compact box", err));
    }
    syncDirectory(directory_);
    reopenData();
    end_ = written;
    reserved_ = written;
    mapping_.reset();
    if (written > 0) {
        // Unread values move to the new file, so the old one can be freed.
        // Without a mapping the owner reads them from the old one instead.
        void* m = ::mmap(nullptr, size_t(written), PROT_READ, MAP_PRIVATE, fd_, 0);
        if (m == MAP_FAILED) return written;
        const size_t mapped = size_t(written);
        mapping_ = std::shared_ptr<const void>(
            m, [mapped](const void* p) { ::munmap(const_cast<void*>(p), mapped); });
    }
    return written;
}

void BoxFile::reopenData() {
    // The data file is a new one now: track it instead of the replaced one.
    if (tracked_.size() > 1) {
        untrack(tracked_.back());
        tracked_.pop_back();
    }
    ::close(fd_);
    fd_ = ::open(dataPath_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) throw BoxIoError(sysError("Could not reopen " + dataPath_, errno));
    track(fd_);
}

}  // namespace md
