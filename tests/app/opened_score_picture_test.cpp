// What a start on files looks at before its window exists: whether the score
// it will show first has a kept picture, under the revision its import gives.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "app/opened_score_picture.h"
#include "core/assets.h"
#include "features/library/data/import_service.h"
#include "features/score_viewer/data/engraved_page_cache.h"
#include "features/score_viewer/data/engraved_page_store.h"
#include "support/test_support.h"

namespace md {
namespace {

// A temporary folder that holds both the files to open and, under "pages", the store of kept
// pictures. Each case gets its own, so no picture kept for one case can satisfy another.
struct Folder {
    QTemporaryDir dir;
    QString pages() const { return dir.filePath(QStringLiteral("pages")); }
    // QFile::copy does not overwrite, so a name can be used once per folder. A failure is reported
    // with EXPECT because ASSERT needs a function that returns void.
    QString copy(const QString& asset, const QString& as) const {
        const QString path = dir.filePath(as);
        EXPECT_TRUE(QFile::copy(assetPath(asset), path));
        return path;
    }
    QString write(const QString& as, const QByteArray& bytes) const {
        const QString path = dir.filePath(as);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The file object is destroyed on return, which flushes and closes it, so the bytes are on
        // disk before the caller reads the path.
        return path;
    }
    // Kept as the score view keeps it: under the revision of what the
    // library holds once the file is imported.
    QString keptCopy(const QString& asset, const char* as) const {
        const QString path = copy(asset, QString::fromLatin1(as));
        keep(path);
        return path;
    }
    void keep(const QString& path, int transposition = 0) const {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Goes through the import's own reader, so the revision is that of the MusicXML held
        // inside. A compressed .mxl is therefore keyed by its content and not by its packed bytes.
        const QString xml = ImportService::readFile(f.readAll(), QFileInfo(path).fileName()).musicXml;
        QImage picture(300, 40, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        ASSERT_TRUE(EngravedPageStore(pages(), 1 << 30)
                        .keep({EngravedPageKey::revisionOf(xml), 300, transposition}, picture));
    }
};

TEST(OpenedScorePicture, OnlyTheScoreShownFirstWithAnUntransposedPictureCounts) {
    const QString entertainer = QStringLiteral("assets/scores/the-entertainer.musicxml");
    const QString elise = QStringLiteral("assets/scores/fur-elise-beethoven.mxl");
    struct Case {
        const char* what;
        // Prepares the folder and returns the opened paths in order. That order matters, since the
        // first path decides the answer.
        std::function<QStringList(const Folder&)> arrange;
        bool pictured;
    };
    const Case cases[] = {
        {"a kept MusicXML file",
         [&](const Folder& f) { return QStringList{f.keptCopy(entertainer, "a.musicxml")}; },
         true},
        {"a kept compressed file, by what it holds",
         [&](const Folder& f) { return QStringList{f.keptCopy(elise, "b.mxl")}; }, true},
        {"the first of several scores is the one shown",
         [&](const Folder& f) {
             const QString kept = f.keptCopy(entertainer, "a.musicxml");
             // The picture belongs to the second path. The first, b.mxl, has none, so the answer
             // is no although a kept score is in the list.
             return QStringList{f.copy(elise, QStringLiteral("b.mxl")), kept};
         },
         false},
        {"only a transposed picture",
         [&](const Folder& f) {
             const QString path = f.copy(entertainer, QStringLiteral("a.musicxml"));
             // Kept under transposition 3, while the look-up wants the untransposed picture, which
             // keep() stores under 0 by default.
             f.keep(path, 3);
             return QStringList{path};
         },
         false},
        {"a set opened as pictures",
         [&](const Folder& f) {
             const QString kept = f.keptCopy(entertainer, "a.musicxml");
             // The picture file comes first, so the kept score behind it does not count.
             return QStringList{f.write(QStringLiteral("page.png"), "png"), kept};
         },
         false},
        {"nothing opened", [](const Folder&) { return QStringList{}; }, false},
        {"a missing file", [](const Folder& f) { return QStringList{f.dir.filePath("gone.musicxml")}; },
         false},
        {"a file that is no score",
         [](const Folder& f) {
             return QStringList{f.write(QStringLiteral("c.musicxml"), QByteArray(64, '\0'))};
         },
         false},
        // Read before the window exists: a large file is left to its import.
        {"a kept file beyond the look-ahead",
         [&](const Folder& f) {
             QFile in(assetPath(entertainer));
             EXPECT_TRUE(in.open(QIODevice::ReadOnly));
             QByteArray big = in.readAll();
             // Pads the score with an XML comment of 5 << 20, or 5,242,880, bytes, so it stays a
             // readable score and differs from the first case in size.
             big.append("<!--").append(QByteArray(5 << 20, 'x')).append("-->");
             const QString path = f.write(QStringLiteral("big.musicxml"), big);
             // The picture really is kept for this content, so the expected no can come from the
             // size alone.
             f.keep(path);
             return QStringList{path};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Folder folder;
        const QStringList opened = c.arrange(folder);
        test::LogCapture log;
        EXPECT_EQ(openedScoreHasKeptPicture(opened, folder.pages()), c.pictured);
    }
}

}  // namespace
}  // namespace md
