#include "hive/box_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

namespace md {
namespace {
std::string sysError(const std::string& what, int err) {
    return what + ": " + std::strerror(err);
}

// fcntl locks do not exclude the owning process, so boxes open in this
// process are tracked here as well.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::set<std::string>& openPaths() {
    static std::set<std::string> s;
    return s;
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
    {
        std::lock_guard<std::mutex> g(registryMutex());
        if (!openPaths().insert(f->dataPath_).second)
            throw BoxIoError("Box \"" + name + "\" is already open.");
        f->registered_ = true;
    }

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

    f->lockFd_ = ::open(f->lockPath_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (f->lockFd_ < 0) throw BoxIoError(sysError("Could not open " + f->lockPath_, errno));
    int err = 0;
    if (!writeAll(f->lockFd_, kLockText, std::strlen(kLockText), 0, err))
        throw BoxIoError(sysError("Could not write " + f->lockPath_, err));
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    if (::fcntl(f->lockFd_, F_SETLK, &lk) != 0)
        throw BoxIoError("Box \"" + name + "\" is in use by another program.");

    struct stat st;
    if (::fstat(f->fd_, &st) != 0) throw BoxIoError(sysError("Could not read " + f->dataPath_, errno));
    const uint64_t fileSize = uint64_t(st.st_size);

    // The log is mapped, not copied: values stay in the mapping until read.
    const uint8_t* base = nullptr;
    if (fileSize > 0) {
        void* m = ::mmap(nullptr, size_t(fileSize), PROT_READ, MAP_PRIVATE | MAP_POPULATE, f->fd_, 0);
        if (m == MAP_FAILED) throw BoxIoError(sysError("Could not read " + f->dataPath_, errno));
        const size_t mapped = size_t(fileSize);
        f->mapping_ = std::shared_ptr<const void>(
            m, [mapped](const void* p) { ::munmap(const_cast<void*>(p), mapped); });
        base = static_cast<const uint8_t*>(m);
    }
    uint64_t pos = 0;
    for (;;) {
        ParsedFrame frame;
        std::string why;
        const uint64_t left = fileSize - pos;
        const auto status = readFrame(base + pos, size_t(left), left, frame, &why, false);
        if (status == FrameStatus::ok) {
            const uint32_t length = frame.length;
            onFrame(std::move(frame), pos);
            pos += length;
            continue;
        }
        if (status == FrameStatus::invalid)
            throw BoxIoError("Box \"" + name + "\" is damaged at offset " + std::to_string(pos) +
                             " (" + why + ").");
        break;  // the end, or a damaged tail
    }
    f->end_ = pos;
    if (pos < fileSize) {
        f->cut_ = fileSize - pos;
        if (::ftruncate(f->fd_, off_t(pos)) != 0 || ::fdatasync(f->fd_) != 0)
            throw BoxIoError(sysError("Could not repair " + f->dataPath_, errno));
    }
    return f;
}

BoxFile::~BoxFile() {
    if (fd_ >= 0) ::close(fd_);
    if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
    if (registered_) {
        std::lock_guard<std::mutex> g(registryMutex());
        openPaths().erase(dataPath_);
    }
}

void BoxFile::append(const char* data, size_t size) {
    if (fd_ < 0) throw BoxIoError("The file of this box is not open.");
    int err = 0;
    bool ok = writeAll(fd_, data, size, end_, err);
    if (ok && ::fdatasync(fd_) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        // Leave the log exactly as it was before this append.
        if (::ftruncate(fd_, off_t(end_)) == 0) ::fdatasync(fd_);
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
    ::close(fd_);
    fd_ = ::open(dataPath_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) throw BoxIoError(sysError("Could not reopen " + dataPath_, errno));
}

}  // namespace md
