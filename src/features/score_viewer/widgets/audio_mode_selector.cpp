/*
 * Draws a row of equal, tappable segments and cross-fades the accent fill when the mode changes.
 * State comes in through set(), which rebuilds the segment list, sizes the widget and starts the
 * fade. segmentRect() turns that list into the geometry shared by painting, taps and tooltips, so
 * what is drawn and what is hit agree. A tap only reports its mode through onSelected; the fill
 * moves once set() is called with that mode.
 */
#include "features/score_viewer/widgets/audio_mode_selector.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "core/theme/app_fonts.h"
#include "features/score_viewer/widgets/panel_icons.h"
#include "features/score_viewer/widgets/viewer_palette.h"

namespace md {
namespace {
PanelIcon iconOf(PlaybackAudioMode m) {
    switch (m) {
        case PlaybackAudioMode::solo:
            return PanelIcon::musicNote;
        case PlaybackAudioMode::backing:
            return PanelIcon::queue;
        case PlaybackAudioMode::original:
            return PanelIcon::headphones;
    }
    return PanelIcon::musicNote;
}
}  // namespace

QString AudioModeSelector::label(PlaybackAudioMode m) {
    switch (m) {
        case PlaybackAudioMode::solo:
            return QStringLiteral("Solo");
        case PlaybackAudioMode::backing:
            return QStringLiteral("Backing");
        case PlaybackAudioMode::original:
            return QStringLiteral("Original");
    }
    return {};
}

QString AudioModeSelector::tooltip(PlaybackAudioMode m) {
    switch (m) {
        case PlaybackAudioMode::solo:
            return QStringLiteral("Solo (Synthesized)");
        case PlaybackAudioMode::backing:
            return QStringLiteral("Backing Track");
        case PlaybackAudioMode::original:
            return QStringLiteral("Original Audio");
    }
    return {};
}

// The closing set() fills segments_, so segmentRect() has a count to divide by before any outside
// call. mode_ is already solo, so it starts no fade.
AudioModeSelector::AudioModeSelector(bool compact, QWidget* parent)
    : QWidget(parent), compact_(compact) {
    setObjectName(QStringLiteral("audio-mode-selector"));
    setCursor(Qt::PointingHandCursor);
    fade_.setDuration(200);
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    set(PlaybackAudioMode::solo, false);
}

void AudioModeSelector::set(PlaybackAudioMode mode, bool hasStems) {
    std::vector<PlaybackAudioMode> segments{PlaybackAudioMode::solo};
    if (hasStems) segments.push_back(PlaybackAudioMode::backing);
    segments.push_back(PlaybackAudioMode::original);
    segments_ = segments;
    if (compact_) {
        // Icon-only segments are 40 pixels wide: three give 120, two give 80.
        setFixedSize(segments_.size() == 3 ? 120 : 80, 32);
    } else {
        // Only the height is fixed here; the width is left to the parent's layout.
        setFixedHeight(40);
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // The same mode again leaves a running fade alone. A new mode restarts it from 0, fading out
    // the mode that was current just before.
    if (mode != mode_) {
        previous_ = mode_;
        mode_ = mode;
        fade_.stop();
        fade_.start();
    }
    update();
}

QRect AudioModeSelector::segmentRect(int index) const {
    const int n = int(segments_.size());
    // Both edges are computed from the full width, so neighbours share an edge and the rounding
    // leaves no gap: 100 pixels in 3 segments give edges 0, 33, 66 and 100.
    const int x0 = width() * index / n;
    const int x1 = width() * (index + 1) / n;
    return QRect(x0, 0, x1 - x0, height());
}

void AudioModeSelector::tapSegment(PlaybackAudioMode mode) {
    if (onSelected) onSelected(mode);
}

void AudioModeSelector::mouseReleaseEvent(QMouseEvent* e) {
    for (int i = 0; i < int(segments_.size()); ++i)
        if (segmentRect(i).contains(e->position().toPoint())) tapSegment(segments_[i]);
}

bool AudioModeSelector::event(QEvent* e) {
    if (compact_ && e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        for (int i = 0; i < int(segments_.size()); ++i)
            if (segmentRect(i).contains(help->pos()))
                QToolTip::showText(help->globalPos(), tooltip(segments_[i]), this);
        // Handled even between segments, so QWidget's own tooltip handling does not run as well.
        return true;
    }
    return QWidget::event(e);
}

void AudioModeSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = height() / 2.0;
    p.setPen(QPen(ViewerPalette::outline, 1));
    p.setBrush(ViewerPalette::box);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // Outside a fade the value counts as 1, so the current segment is fully filled even before the
    // first fade has run.
    const double t =
        fade_.state() == QAbstractAnimation::Running ? fade_.currentValue().toDouble() : 1.0;
    for (int i = 0; i < int(segments_.size()); ++i) {
        const PlaybackAudioMode m = segments_[i];
        const QRectF r = QRectF(segmentRect(i)).adjusted(2, 2, -2, -2);
        // At t = 0.25 the new segment is filled at 25 % and the old one at 75 %. The current mode
        // is tested first, because at the start mode_ and previous_ are both solo.
        double fill = m == mode_ ? t : (m == previous_ ? 1 - t : 0);
        if (fill > 0) {
            QColor bg = ViewerPalette::accent;
            bg.setAlphaF(float(fill));
            p.setPen(Qt::NoPen);
            p.setBrush(bg);
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        const QColor fg = m == mode_ ? ViewerPalette::darkText : ViewerPalette::grey;
        const double icon = compact_ ? 16 : 18;
        if (compact_) {
            paintPanelIcon(p, iconOf(m),
                           QRectF(r.center().x() - icon / 2, r.center().y() - icon / 2, icon, icon),
                           fg);
            continue;
        }
        const QFont f = AppFonts::font(AppFonts::body, 13, QFont::DemiBold);
        const double textW = QFontMetricsF(f).horizontalAdvance(label(m));
        // Icon, 6-pixel gap and label are centred as one group: with an 18-pixel icon and a
        // 40-pixel label the group is 64 wide and starts 32 left of the centre.
        const double x = r.center().x() - (icon + 6 + textW) / 2;
        paintPanelIcon(p, iconOf(m), QRectF(x, r.center().y() - icon / 2, icon, icon), fg);
        p.setFont(f);
        p.setPen(fg);
        p.drawText(QRectF(x + icon + 6, r.top(), textW + 2, r.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, label(m));
    }
}

}  // namespace md
