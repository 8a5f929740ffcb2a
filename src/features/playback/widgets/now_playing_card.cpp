/*
 * Paints the open score's card by hand and turns clicks on it into play, pause or a tap callback.
 * The playback notifier is the source of the playing state and the times; its change signal and
 * the show and hide events decide whether a refresh timer runs, and that timer only asks for
 * repaints. The card and button rectangles are computed anew from the widget's size for both
 * painting and hit tests, so what is drawn and what can be clicked agree. A separate clock gives
 * the dot and the bars their phase.
 */
#include "features/playback/widgets/now_playing_card.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "features/playback/playback_notifier.h"
#include "features/playback/widgets/now_playing_paint.h"
#include "shared/widgets/waveform.h"
#include "shared/widgets/word_elide.h"

namespace md {
using namespace nowplaying;

namespace {
// Pixel sizes of the two layouts, except bars, which is a count. The initialisers in metrics()
// rely on this field order.
struct Metrics {
    int height, padding, thumb, title, bars, waveWidth, button, icon;
};
Metrics metrics(bool compact) {
    return compact ? Metrics{150, 16, 68, 19, 14, 60, 44, 22} : Metrics{180, 22, 80, 23, 20, 80, 52, 26};
}
}  // namespace

NowPlayingCard::NowPlayingCard(PlaybackNotifier& playback, QVariantMap record, bool flush,
                               bool compact, QString keyLine, std::function<void()> onTap,
                               QWidget* parent)
    : QWidget(parent)
    , playback_(playback)
    , record_(std::move(record))
    , flush_(flush)
    , compact_(compact)
    , keyLine_(std::move(keyLine))
    , onTap_(std::move(onTap)) {
    refresh_.setInterval(200);
    connect(&refresh_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&playback_, &NotifierBase::changed, this, &NowPlayingCard::followPlayback);
    phase_.start();
    setCursor(Qt::PointingHandCursor);
    // The widget is not visible yet, so this cannot start the timer; showEvent does that.
    followPlayback();
}

void NowPlayingCard::followPlayback() {
    const bool playing = playback_.state().isPlaying;
    // A running timer is left alone, because starting it again would begin its 200 ms anew and
    // frequent changes could hold back the tick.
    if (playing && !refresh_.isActive() && isVisible()) refresh_.start();
    if (!playing && refresh_.isActive()) refresh_.stop();
    update();
}

// Takes up the refresh again if playback began or went on while the card was hidden.
void NowPlayingCard::showEvent(QShowEvent*) { followPlayback(); }
void NowPlayingCard::hideEvent(QHideEvent*) { refresh_.stop(); }

QString NowPlayingCard::elapsedText() const {
    return formatTime(int(std::lround(playback_.currentPositionSeconds())));
}

QString NowPlayingCard::totalText() const { return formatTime(int(std::lround(playback_.totalSeconds()))); }

QSize NowPlayingCard::sizeHint() const {
    const Metrics m = metrics(compact_);
    // The extra 16 is the bottom margin that cardRect() takes off when the card is not flush.
    return {compact_ ? 360 : 520, m.height + (flush_ ? 0 : 16)};
}

QRectF NowPlayingCard::cardRect() const {
    QRectF r = rect();
    if (!flush_) r.adjust(16, 0, -16, -16);
    return r;
}

// A flush compact card of 360 by 150 has its button at x = 360 - 16 - 44 = 300 and y = 75 - 22 =
// 53.
QRectF NowPlayingCard::buttonRect() const {
    const Metrics m = metrics(compact_);
    const QRectF card = cardRect();
    return {card.right() - m.padding - m.button, card.center().y() - m.button / 2.0, double(m.button),
            double(m.button)};
}

void NowPlayingCard::paintEvent(QPaintEvent*) {
    const Metrics m = metrics(compact_);
    const bool playing = playback_.state().isPlaying;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    p.setPen(QPen(QColor(0xFFDDD3BA), 1));
    p.setBrush(QColor(kNavy));
    p.drawRoundedRect(card, 22, 22);

    const QRectF thumb(card.left() + m.padding, card.center().y() - m.thumb / 2.0, m.thumb, m.thumb);
    paintThumbnail(p, thumb, record_, 14);

    const double x = thumb.right() + 16;
    const QRectF button = buttonRect();
    // The text gets what lies between thumbnail and button: on that same card x is 100 and w is
    // 300 - 12 - 100 = 188.
    const double w = button.left() - 12 - x;
    double y = card.top() + m.padding;

    QFont small = font();
    small.setPixelSize(11);
    small.setBold(true);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    p.setFont(small);
    p.setPen(QColor(kGold));
    // The pulsing dot breathes with the same phase as the bars.
    const double breath = 0.5 - 0.5 * std::cos(2 * M_PI * (phase_.elapsed() % 1800) / 1800.0);
    QColor dot(kGold);
    dot.setAlphaF(0.35 + 0.65 * breath);
    p.setBrush(dot);
    p.setPen(Qt::NoPen);
    // The radius runs from 2.75 to 5 and back in 1800 ms, while the opacity runs from 0.35 to 1.
    const double r = 5 * (0.55 + 0.45 * breath);
    p.drawEllipse(QPointF(x + 5, y + 7), r, r);
    p.setPen(QColor(kGold));
    p.drawText(QRectF(x + 16, y, w, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("NOW PLAYING"));
    y += 20;

    QFont title = font();
    title.setPixelSize(m.title);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    const QString t = elideAtWord(QFontMetrics(title), displayTitle(record_), int(w));
    p.drawText(QRectF(x, y, w, m.title + 6), Qt::AlignLeft | Qt::AlignVCenter, t);
    y += m.title + 8;

    QFont body = font();
    body.setPixelSize(13);
    p.setFont(body);
    p.setPen(QColor(255, 255, 255, 160));
    p.drawText(QRectF(x, y, w, 16), Qt::AlignLeft | Qt::AlignVCenter, keyLine_);
    y += 24;

    // The phase runs from 0 to 1 every 1200 ms, which is six steps at the timer's 200 ms.
    Waveform::paintBars(p, QRectF(x, y + 4, m.waveWidth, 14), m.bars, QColor(kGold), playing,
                        (phase_.elapsed() % 1200) / 1200.0);
    p.setFont(body);
    p.setPen(Qt::white);
    p.drawText(QRectF(x + m.waveWidth + 10, y - 2, w, 14), Qt::AlignLeft | Qt::AlignVCenter,
               elapsedText() + QStringLiteral(" /"));
    p.setPen(QColor(255, 255, 255, 160));
    p.drawText(QRectF(x + m.waveWidth + 10, y + 12, w, 14), Qt::AlignLeft | Qt::AlignVCenter, totalText());

    paintPlayDisc(p, button, QColor(kGold), QColor(kInk), playing, m.icon);
}

void NowPlayingCard::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The button lies inside the card, so it is tested first; otherwise its clicks would count as
    // taps on the card. The margins around the card do nothing.
    if (buttonRect().contains(e->position())) {
        if (playback_.state().isPlaying) playback_.pause();
        else playback_.play();
        // Brings timer and picture up to date at once, whether or not the notifier has signalled
        // yet.
        followPlayback();
    } else if (cardRect().contains(e->position()) && onTap_) {
        onTap_();
    }
}

}  // namespace md
