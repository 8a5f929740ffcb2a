// The single instance's ground rules: a folder only this user can enter, the
// lock that tells a live instance from a dead one, and the peer's user id
// checked on both ends of the socket.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <thread>

#include "private_runtime_folder.h"
#include "single_instance.h"
#include "support/test_support.h"

namespace md::host {
namespace {
// The log texts expected below spell this number out, so the two have to change together.
constexpr uid_t kOtherUser = 65534;

// System calls take paths in the file system's encoding. The bytes live only to the end of the
// calling expression unless the result is stored.
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Runs start() on a thread of its own (it blocks) while this thread serves.
SingleInstance::Start startAside(SingleInstance& instance, const QStringList& paths) {
    SingleInstance::Start result = SingleInstance::Start::failed;
    bool done = false;
    std::thread starter([&] {
        result = instance.start(paths);
        done = true;
    });
    test::waitUntil([&] { return done; }, 60000);
    // The join comes before the result is read, so the thread has finished writing it.
    starter.join();
    return result;
}

TEST(PrivateRuntimeFolder, OnlyAFolderOfThisUserClosedToOthersIsUsed) {
    QTemporaryDir base;
    const QString own = base.filePath(QStringLiteral("melodrift-%1").arg(::getuid()));
    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool usable;
    };
    // The mode given to mkdir is cut by the umask: under 077, a request for 0755 gives 0700, and
    // the folder meant to be open would pass as private. The chmod after it sets the exact bits.
    const Case cases[] = {
        {"created", [] {}, true},
        {"already private", [&] { ::mkdir(native(own).constData(), 0700); }, true},
        {"open to others",
         [&] {
             ::mkdir(native(own).constData(), 0755);
             ::chmod(native(own).constData(), 0755);
         },
         false},
        {"a file",
         [&] {
             QFile f(own);
             f.open(QIODevice::WriteOnly);
         },
         false},
        {"a link to a private folder",
         [&] {
             QDir(base.path()).mkdir(QStringLiteral("elsewhere"));
             ::chmod(native(base.filePath(QStringLiteral("elsewhere"))).constData(), 0700);
             QFile::link(base.filePath(QStringLiteral("elsewhere")), own);
         },
         false},
    };
    for (const Case& c : cases) {
        // Each case starts with nothing at this path. The first call takes away a file or a link
        // and fails on a folder, which the second then removes; in this order a link is gone
        // before anything could follow it into its target.
        QFile::remove(own);
        QDir(own).removeRecursively();
        c.prepare();
        test::LogCapture log;
        const QString folder = privateFolderUnder(base.path());
        EXPECT_EQ(folder.isEmpty(), !c.usable) << c.name;
        if (c.usable) {
            // In Qt's flags 0x0070 stands for the group and 0x0007 for the others, so zero means
            // that neither has any right.
            EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0) << c.name;
            EXPECT_TRUE(isPrivateFolder(folder)) << c.name;
        } else {
            EXPECT_TRUE(log.contains(QStringLiteral("is not a private folder of this user")))
                << c.name;
        }
    }
    if (::getuid() == 0) {  // only root can give a folder away
        QDir(own).removeRecursively();
        QFile::remove(own);
        ::mkdir(native(own).constData(), 0700);
        ASSERT_EQ(::chown(native(own).constData(), kOtherUser, kOtherUser), 0);
        QString why;
        // The mode is 0700 as it should be, so only the check of the owner can refuse this folder.
        EXPECT_FALSE(isPrivateFolder(own, &why));
        EXPECT_EQ(why, QStringLiteral("owned by another user (uid 65534)"));
        EXPECT_TRUE(privateFolderUnder(base.path()).isEmpty());
    }
}

TEST(PrivateRuntimeFolder, AnUnusableRuntimeFolderFallsBackToOurOwnPrivateOne) {
    QTemporaryDir shared;
    ::chmod(native(shared.path()).constData(), 0755);
    QTemporaryDir temp;
    md::test::EnvValue runtime("XDG_RUNTIME_DIR", native(shared.path()));
    md::test::EnvValue tmpdir("TMPDIR", native(temp.path()));
    test::LogCapture log;
    const QString name = SingleInstance::defaultServerName();
    EXPECT_EQ(name, temp.filePath(
                        QStringLiteral("melodrift-%1/melodrift-single-instance").arg(::getuid())));
    EXPECT_TRUE(log.contains(QStringLiteral("XDG_RUNTIME_DIR ") + shared.path() +
                             QStringLiteral(" is not usable")));

    ::chmod(native(shared.path()).constData(), 0700);
    // The folder is judged anew on each call: once it is closed to others it is used, although the
    // call before refused it.
    EXPECT_EQ(SingleInstance::defaultServerName(),
              shared.filePath(QStringLiteral("melodrift-single-instance")));
}

TEST(SingleInstanceLock, TheLockHolderIsTheRunningInstance) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("sock"));
    // A socket file left by a crashed instance: nobody holds the lock.
    {
        QFile stale(name);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance first(name);
    // The leftover file must not count as a sign of life. The lock is free, so this start becomes
    // the primary, and listening has to succeed although the path is taken.
    ASSERT_EQ(first.start({}), SingleInstance::Start::primary);
    QList<QStringList> received;
    ASSERT_TRUE(first.listen([&](QStringList p) { received.append(p); }));

    // A second instance may not listen without the lock: the live socket stays.
    {
        // The scope ends the intruder before the socket is looked for, so its destructor is
        // covered as well: it must not delete a socket that belongs to another instance.
        SingleInstance intruder(name);
        test::LogCapture log;
        EXPECT_FALSE(intruder.listen([](QStringList) {}));
        EXPECT_TRUE(log.contains(QStringLiteral("the lock is not held")));
    }
    EXPECT_TRUE(QFileInfo::exists(name));

    SingleInstance second(name);
    // Two paths are sent and one arrives, since only absolute paths are handed over.
    EXPECT_EQ(startAside(second, {QStringLiteral("/x/a.mxl"), QStringLiteral("relative.mxl")}),
              SingleInstance::Start::handedOver);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first(), QStringList{"/x/a.mxl"});
}

TEST(SingleInstanceLock, AStartAfterTheRunningInstanceEndedTakesOver) {
    QTemporaryDir dir;
    // Leaving this scope destroys the first instance, which has to give up the lock for the next
    // start to become primary.
    const QString name = dir.filePath(QStringLiteral("sock"));
    {
        SingleInstance first(name);
        ASSERT_EQ(first.start({}), SingleInstance::Start::primary);
        ASSERT_TRUE(first.listen([](QStringList) {}));
    }
    SingleInstance next(name);
    EXPECT_EQ(next.start({QStringLiteral("/x/b.mxl")}), SingleInstance::Start::primary);
    EXPECT_TRUE(next.listen([](QStringList) {}));
}

// A child process that becomes another user; only raw system calls after fork.
pid_t asOtherUser(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    // The group is changed first, because after setuid the process may no longer change it. The
    // child leaves through _exit, so it does not run the exit handlers it inherited from the test
    // program. Status 100 marks a failed change of user.
    if (pid == 0) {
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(100);
        ::_exit(body());
    }
    return pid;
}

int connectTo(const QByteArray& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the field holds keeps the final zero of the cleared address, even
    // for a path that is too long.
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
    return fd;
}

TEST(SingleInstancePeers, AnotherUsersConnectionIsRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    QTemporaryDir dir;
    ::chmod(native(dir.path()).constData(), 0777);
    const QString name = dir.filePath(QStringLiteral("sock"));
    SingleInstance first(name);
    ASSERT_EQ(first.start({}), SingleInstance::Start::primary);
    QList<QStringList> received;
    ASSERT_TRUE(first.listen([&](QStringList p) { received.append(p); }));
    // Even if the socket's own permissions were lost, the peer check holds.
    ::chmod(native(name).constData(), 0777);
    // The frame and the path are built before the fork, so the child has nothing left to do but
    // make system calls.
    const QByteArray frame = SingleInstance::encode({QStringLiteral("/home/victim/secret.mxl")});
    const QByteArray path = native(name);
    test::LogCapture log;
    const pid_t child = asOtherUser([&] {
        const int fd = connectTo(path);
        if (fd < 0) return 101;
        if (::write(fd, frame.constData(), size_t(frame.size())) != frame.size()) return 102;
        char answer[8];
        return ::read(fd, answer, sizeof(answer)) > 0 ? 1 : 0;  // 0: closed without an answer
    });
    int status = -1;
    // The wait polls with WNOHANG because the instance is served by this thread: a blocking
    // waitpid would keep it from closing the connection, and the child's read waits for just that.
    ASSERT_TRUE(
        test::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000));
    // Besides 0 and 1, status 100 means the user was not changed, 101 that the connection failed
    // and 102 that the write fell short.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_TRUE(log.contains(
        QStringLiteral("hand-over refused: a connection of another user (uid 65534)")));
}

TEST(SingleInstancePeers, FilesAreNeverHandedToASocketOfAnotherUser) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    QTemporaryDir dir;
    ::chmod(native(dir.path()).constData(), 0777);
    const QString name = dir.filePath(QStringLiteral("sock"));
    const QByteArray path = native(name);
    const QByteArray lock = native(name + QStringLiteral(".lock"));
    // The child writes one byte once it holds the lock and listens. The parent's read blocks until
    // then, so the start under test meets both a taken lock and a live socket.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Another user holds the lock and listens first; it counts what it is sent.
    const pid_t child = asOtherUser([&] {
        // The descriptor is left open on purpose, since the lock lasts only as long as it does.
        const int lockFd = ::open(lock.constData(), O_RDWR | O_CREAT, 0666);
        if (lockFd < 0 || ::flock(lockFd, LOCK_EX) != 0) return 101;
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return 102;
        ::chmod(path.constData(), 0777);
        ::listen(server, 8);
        ::write(ready[1], "r", 1);
        long total = 0;
        ::alarm(30);
        for (;;) {
            const int client = ::accept(server, nullptr, nullptr);
            if (client < 0) break;
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(client, buffer, sizeof(buffer))) > 0) total += n;
            ::close(client);
            // A connection alone is no failure, as the peer's user id can be learned only after
            // connecting; a single byte received is.
            if (total > 0) return 1;
        }
        return 0;
    });
    char r;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    SingleInstance victim(name);
    test::LogCapture log;
    EXPECT_EQ(victim.start({QStringLiteral("/home/victim/secret.mxl")}),
              SingleInstance::Start::failed);
    EXPECT_TRUE(log.contains(
        QStringLiteral("refusing to hand files to a socket of another user (uid 65534)")));
    ::kill(child, SIGTERM);
    // Ended by the signal, the child was still waiting in its loop and had received nothing. An
    // exit status of 1 reports bytes, and 100 to 102 a failed set-up.
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0) << "the other user received bytes";
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace md::host
