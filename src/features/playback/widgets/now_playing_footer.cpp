/*
 * Paints the sidebar's view of the open score and turns clicks into play, pause or a request to
 * open the score's route. The expanded flag, fixed at construction, selects the layout, whether
 * the bars are animated and whether a click beside the disc does anything. The notifier's change
 * signal starts or stops the animation timer, and each tick only asks for a repaint, which reads
 * the current state afresh.
 */
#include "features/playback/widgets/now_playing_footer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "features/playback/playback_notifier.h"
#include "features/playback/widgets/now_playing_paint.h"

namespace md {
using namespace nowplaying;

NowPlayingFooter::NowPlayingFooter(PlaybackNotifier& playback, QVariantMap record, bool expanded,
                                   std::function<void(const QString&)> openRoute, QWidget* parent)
    : QWidget(parent), playback_(playback), record_(std::move(record)), expanded_(expanded),
      openRoute_(std::move(openRoute)) {
    // About 30 repaints a second, enough for the bars to move smoothly.
    animation_.setInterval(33);
    connect(&animation_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&playback_, &NotifierBase::changed, this, &NowPlayingFooter::followPlayback);
    phase_.start();
    setCursor(Qt::PointingHandCursor);
    followPlayback();
}

void NowPlayingFooter::followPlayback() {
    // Only the bars move between rebuilds, and only while playing.
    if (playback_.state().isPlaying && expanded_) animation_.start();
    else animation_.stop();
    update();
}

QSize NowPlayingFooter::sizeHint() const { return expanded_ ? QSize(224, 58) : QSize(46, 46); }

// Serves both painting and hit tests. At 224 by 58 the expanded disc starts at x = 182 and y = 13;
// the compact one is centred.
QRectF NowPlayingFooter::discRect() const {
    if (!expanded_) return {(width() - 46) / 2.0, (height() - 46) / 2.0, 46, 46};
    return {width() - 10.0 - 32, (height() - 32) / 2.0, 32, 32};
}

// The fallback covers only a missing key; a title that is present but empty stays empty.
QString NowPlayingFooter::titleText() const {
    return record_.contains(QStringLiteral("title")) ? record_.value(QStringLiteral("title")).toString()
                                                      : QStringLiteral("Score");
}

// Encoding keeps characters such as & or # in an id from ending the query value: "a b&c" becomes
// "a%20b%26c".
QString NowPlayingFooter::scoreRoute() const {
    return QStringLiteral("/score?id=") +
           QString::fromUtf8(QUrl::toPercentEncoding(record_.value(QStringLiteral("id")).toString()));
}

void NowPlayingFooter::paintEvent(QPaintEvent*) {
    const bool playing = playback_.state().isPlaying;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!expanded_) {
        QColor glow(kGold);
        glow.setAlphaF(0.25);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        // The glow is painted first, 3 pixels wider on each side, so that the disc covers its
        // middle.
        p.drawEllipse(discRect().adjusted(-3, -3, 3, 3));
        paintPlayDisc(p, discRect(), QColor(kGold), QColor(kInk), playing, 20);
        return;
    }
    p.setPen(QPen(QColor(255, 255, 255, 30), 1));
    p.setBrush(QColor(255, 255, 255, 14));
    // The half-pixel inset puts the 1-pixel border on whole pixels; on the edge itself it would be
    // blurred and partly cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    const QRectF thumb(10, (height() - 38) / 2.0, 38, 38);
    paintThumbnail(p, thumb, record_, 9);
    const double x = thumb.right() + 10;
    // At a width of 224 the text starts at 58 and gets 182 - 8 - 58 = 116 pixels.
    const double w = discRect().left() - 8 - x;
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, 10, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(titleText(), Qt::ElideRight, int(w)));
    paintWaveform(p, QRectF(x, 34, 44, 9), 12, playing, (phase_.elapsed() % 1200) / 1200.0);
    QFont small = font();
    small.setPixelSize(11);
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 160));
    p.drawText(QRectF(x + 50, 30, w - 50, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("%1 BPM").arg(playback_.state().bpm));
    paintPlayDisc(p, discRect(), QColor(kGold), QColor(kInk), playing, 16);
}

void NowPlayingFooter::mouseReleaseEvent(QMouseEvent* e) {
    // Other buttons are ignored. The compact footer reacts on its disc alone, and an empty
    // openRoute_ makes the rest of the expanded one inert.
    if (e->button() != Qt::LeftButton) return;
    if (discRect().contains(e->position())) {
        if (playback_.state().isPlaying) playback_.pause();
        else playback_.play();
    } else if (expanded_ && openRoute_) {
        openRoute_(scoreRoute());
    }
}

}  // namespace md
