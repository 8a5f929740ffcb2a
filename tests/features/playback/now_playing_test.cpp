// The now-playing card and footer against a real scheduler on a virtual clock.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTest>

#include "app/shell_feeds.h"
#include "features/playback/widgets/now_playing_card.h"
#include "features/playback/widgets/now_playing_paint.h"
#include "playback_fixture.h"
#include "support/test_support.h"

namespace md::test {
namespace {

TEST(NowPlaying, FormatsTimes) {
    for (auto [seconds, text] : std::vector<std::pair<int, const char*>>{
             {0, "0:00"}, {-4, "0:00"}, {5, "0:05"}, {60, "1:00"}, {65, "1:05"}, {720, "12:00"}, {3725, "62:05"}})
        EXPECT_EQ(nowplaying::formatTime(seconds), text) << seconds;
    EXPECT_EQ(nowplaying::displayTitle({{"title", ""}, {"hash", "abcdef123456"}}), "Score ABCDEF12");
    EXPECT_EQ(nowplaying::displayTitle({{"title", "Prelude"}, {"hash", "abc"}}), "Prelude");
}

QVariantMap record() {
    return {{"id", "id with/slash"}, {"hash", "h"}, {"title", "Prelude"}, {"musicXml", "<x/>"}};
}

TEST(NowPlaying, ThumbnailsOfManyScoresDoNotPileUp) {
    // A long session shows a new thumbnail for every score it opens; the
    // decoded pictures of only the last few stay in memory.
    auto thumbnail = [](int shade) {
        QImage image(40, 56, QImage::Format_RGB32);
        image.fill(qRgb(shade, 255 - shade, 90));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        QVariantMap r = record();
        r.insert(QStringLiteral("thumbnail"), QString::fromLatin1(bytes.toBase64()));
        return r;
    };
    for (int shade = 0; shade < 60; ++shade) {
        const QPixmap shown = nowplaying::thumbnailOf(thumbnail(shade));
        ASSERT_FALSE(shown.isNull()) << shade;
        EXPECT_EQ(shown.toImage().pixel(5, 5), qRgb(shade, 255 - shade, 90)) << shade;
    }
    EXPECT_LE(nowplaying::keptThumbnailCount(), 8);
    // One shown again is decoded again, the same.
    EXPECT_EQ(nowplaying::thumbnailOf(thumbnail(0)).toImage().pixel(5, 5), qRgb(0, 255, 90));
    EXPECT_TRUE(nowplaying::thumbnailOf(record()).isNull());
}

TEST(NowPlaying, CardFollowsAndDrivesPlayback) {
    Rig rig({{0.0, 0.5, 60, 0, 0}, {59.0, 1.0, 62, 20, 0}});
    int taps = 0;
    NowPlayingCard card(rig.n(), record(), true, false, QStringLiteral("E♭ Major · 24 measures"),
                        [&] { ++taps; });
    card.resize(card.sizeHint());
    EXPECT_EQ(card.elapsedText(), "0:00");
    EXPECT_EQ(card.totalText(), "0:00");  // nothing loaded yet
    card.show();
    rig.load();
    EXPECT_EQ(card.totalText(), "1:00");

    QTest::mouseClick(&card, Qt::LeftButton, {}, card.buttonRect().center().toPoint());
    EXPECT_TRUE(rig.n().state().isPlaying);
    EXPECT_TRUE(card.isRefreshing());
    rig.clock->advance(59500);
    EXPECT_EQ(card.elapsedText(), "1:00");  // 59.5 s rounds up first
    QTest::mouseClick(&card, Qt::LeftButton, {}, card.buttonRect().center().toPoint());
    EXPECT_FALSE(rig.n().state().isPlaying);
    EXPECT_FALSE(card.isRefreshing());
    EXPECT_EQ(card.elapsedText(), "1:00");

    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(taps, 1);
    rig.n().stop();
    rig.n().play();
    EXPECT_TRUE(card.isRefreshing());
    card.hide();  // leaving the library stops the card's timer
    EXPECT_FALSE(card.isRefreshing());
    card.grab();  // paints without a crash in every state
}

TEST(NowPlaying, TheFooterSourceFollowsPlayingAndTempoOnly) {
    Rig rig({{0.0, 0.5, 60, 0, 0}, {5.0, 1.0, 62, 2, 0}});
    rig.load();
    auto source = makeNowPlayingSource(rig.n());
    int changes = 0;
    QObject::connect(source.get(), &NowPlayingSource::changed, [&] { ++changes; });
    source->play();
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(changes, 1);
    rig.clock->advance(100);
    rig.n().toggleLoop();  // not shown in the footer: no rebuild
    EXPECT_EQ(changes, 1);
    source->pause();
    EXPECT_FALSE(rig.n().state().isPlaying);
    rig.n().setBpm(90);
    EXPECT_EQ(source->bpm(), 90);
    EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace md::test
