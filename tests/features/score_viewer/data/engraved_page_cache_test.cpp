#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <future>

#include "features/score_viewer/data/engraved_page_cache.h"
#include "features/score_viewer/data/engraved_page_store.h"

namespace md {
namespace {

TEST(EngravedPageKey, ARevisionChangesWithTheScoresContent) {
    const QByteArray base = EngravedPageKey::revisionOf(QStringLiteral("<a/>"));
    EXPECT_EQ(base, EngravedPageKey::revisionOf(QStringLiteral("<a/>")));
    EXPECT_NE(base, EngravedPageKey::revisionOf(QStringLiteral("<a />")));
    EXPECT_NE(base, EngravedPageKey::revisionOf(QString()));
    // Pictures kept before the page's scroll bar changed were named by the
    // content alone: none of them is taken for the page as drawn now.
    EXPECT_NE(base, QCryptographicHash::hash("<a/>", QCryptographicHash::Sha256).toHex().left(40));
}

TEST(EngravedPageKey, FileNamesTellWidthAndTranspositionApartAndStaySafe) {
    const QByteArray rev = EngravedPageKey::revisionOf(QStringLiteral("../../etc/passwd"));
    const EngravedPageKey keys[] = {{rev, 800, 0}, {rev, 801, 0}, {rev, 80, 10}, {rev, 800, -2}};
    QStringList names;
    for (const EngravedPageKey& k : keys) names << k.fileName();
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 4) << names.join(QLatin1Char(' ')).toStdString();
    for (const QString& n : names) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{40}-w[0-9]+-t-?[0-9]+\\.png$"))
                        .match(n)
                        .hasMatch())
            << n.toStdString();
    }
}

TEST(EngravedPagesToEvict, TheOldestGoFirstUntilTheRestFit) {
    struct Case {
        const char* what;
        qint64 cap;
        QStringList evicted;
    };
    // Listed out of age order on purpose.
    const std::vector<EngravedPageEntry> entries = {{QStringLiteral("c"), 30, 300},
                                                    {QStringLiteral("a"), 10, 100},
                                                    {QStringLiteral("b"), 20, 200}};
    const Case cases[] = {
        {"everything fits", 60, {}},
        {"one over", 59, {QStringLiteral("a")}},
        {"the two oldest", 30, {QStringLiteral("a"), QStringLiteral("b")}},
        {"nothing fits", 0, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engravedPagesToEvict(entries, c.cap), c.evicted) << c.what;
}

QImage engravedTestPicture(int width, QColor ink) {
    QImage img(width, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter(&img).fillRect(4, 4, width / 2, 10, ink);
    return img;
}

TEST(EngravedPageStore, KeepsFindsAndEvictsTheOldestBeyondItsCap) {
    QTemporaryDir dir;
    const QByteArray rev = EngravedPageKey::revisionOf(QStringLiteral("x"));
    const EngravedPageKey first{rev, 200, 0};
    const EngravedPageKey second{rev, 300, 0};
    const QString folder = dir.filePath(QStringLiteral("pages"));  // made on the first keep
    const EngravedPageStore unbounded(folder, 1 << 30);
    EXPECT_FALSE(unbounded.find(first));
    ASSERT_TRUE(unbounded.keep(first, engravedTestPicture(200, Qt::black)));
    const std::optional<QImage> found = unbounded.find(first);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->convertToFormat(QImage::Format_ARGB32_Premultiplied),
              engravedTestPicture(200, Qt::black));
    EXPECT_FALSE(unbounded.find(EngravedPageKey{rev, 200, 1}));

    // Keeping a second picture beyond the cap drops the older one.
    const QString firstPath = QDir(folder).filePath(first.fileName());
    QFile f(firstPath);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                              QFileDevice::FileModificationTime));
    f.close();
    // Both together are one byte over the cap.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(EngravedPageStore(elsewhere.path(), 1 << 30)
                    .keep(second, engravedTestPicture(300, Qt::red)));
    const qint64 secondBytes = QFileInfo(elsewhere.filePath(second.fileName())).size();
    const EngravedPageStore capped(folder, QFileInfo(firstPath).size() + secondBytes - 1);
    ASSERT_TRUE(capped.keep(second, engravedTestPicture(300, Qt::red)));
    EXPECT_FALSE(capped.find(first));
    EXPECT_TRUE(capped.find(second));
}

// What a start asks before its window exists: is any picture of this score
// kept that it could show?
TEST(EngravedPageStore, HoldsARevisionOnlyWithAnUntransposedPictureOfIt) {
    QTemporaryDir dir;
    const EngravedPageStore store(dir.filePath(QStringLiteral("pages")), 1 << 30);
    const QByteArray rev = EngravedPageKey::revisionOf(QStringLiteral("x"));
    EXPECT_FALSE(store.holdsRevision(rev)) << "no folder yet";
    ASSERT_TRUE(store.keep({rev, 300, 2}, engravedTestPicture(300, Qt::black)));
    EXPECT_FALSE(store.holdsRevision(rev)) << "only a transposed picture";
    ASSERT_TRUE(store.keep({rev, 300, 0}, engravedTestPicture(300, Qt::black)));
    EXPECT_TRUE(store.holdsRevision(rev));
    EXPECT_FALSE(store.holdsRevision(EngravedPageKey::revisionOf(QStringLiteral("y"))));
    // Not a revision: nothing it holds may be matched by a pattern.
    for (const char* odd : {"*", "?", "", "../pages/*"})
        EXPECT_FALSE(store.holdsRevision(QByteArray(odd))) << odd;
}

TEST(EngravedPageStore, AnUnreadableOrMisfitPictureIsNotShown) {
    QTemporaryDir dir;
    const EngravedPageStore store(dir.path(), 1 << 30);
    const QByteArray rev = EngravedPageKey::revisionOf(QStringLiteral("x"));
    const EngravedPageKey broken{rev, 200, 0};
    QFile f(dir.filePath(broken.fileName()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x89PNG not really");
    f.close();
    EXPECT_FALSE(store.find(broken));
    EXPECT_FALSE(QFileInfo::exists(f.fileName())) << "the broken picture is dropped";

    // A picture whose width is not its key's would not line up with the page.
    const EngravedPageKey wide{rev, 400, 0};
    ASSERT_TRUE(store.keep(wide, engravedTestPicture(380, Qt::black)));
    EXPECT_FALSE(store.find(wide));
}

// A FIFO (or a link to one, or a folder) where a picture should be: the
// open would wait for a writer for ever on the window's thread.
TEST(EngravedPageStore, OnlyARegularFileIsReadAsAPicture) {
    QTemporaryDir dir;
    const EngravedPageStore store(dir.path(), 1 << 30);
    const QByteArray rev = EngravedPageKey::revisionOf(QStringLiteral("x"));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        const char* label;
        std::function<void(const QString&)> make;
    } cases[] = {
        {"FIFO", [](const QString& path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); }},
        {"link to a FIFO", [&](const QString& path) { QFile::link(fifo, path); }},
        {"folder", [](const QString& path) { QDir().mkpath(path); }},
    };
    int width = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const EngravedPageKey key{rev, ++width, 0};
        const QString path = dir.filePath(key.fileName());
        c.make(path);
        auto found = std::async(std::launch::async, [&] { return store.find(key); });
        if (found.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the stuck open return, so the test can end.
            ::close(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK));
            ::close(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "find waited on something that is not a file";
        }
        EXPECT_FALSE(found.get());
    }
    // A picture kept afterwards under the same key is found.
    const EngravedPageKey fresh{rev, 101, 0};
    QFile::remove(dir.filePath(fresh.fileName()));
    ASSERT_TRUE(store.keep(fresh, engravedTestPicture(101, Qt::black)));
    EXPECT_TRUE(store.find(fresh));
}

}  // namespace
}  // namespace md
