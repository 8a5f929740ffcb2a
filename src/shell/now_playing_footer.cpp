/*
 * Shows the current score's record with a play/pause circle that drives the playback source. A tap
 * on the circle calls play or pause and changes nothing on screen itself; the source's changed
 * signal leads to refresh, which updates the circle, the tempo and the waveform from what the
 * source then reports. Without a source the circle does nothing and the footer looks paused.
 * Tapping the expanded footer itself opens the score.
 */
#include "shell/now_playing_footer.h"

#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "routing/app_router.h"
#include "shared/widgets/icons.h"
#include "shared/widgets/score_thumbnail.h"
#include "shared/widgets/waveform.h"
#include "shell/shell_logic.h"

namespace md {
namespace {
// A gold disc with a play or pause icon. It asks playing_ for the state at each paint and keeps no
// copy, so its owner must call update when playback changes. With glow the widget grows by 16 px
// for the halo: 46 becomes 62, leaving 8 px around the disc.
class ToggleCircle : public Tappable {
public:
    ToggleCircle(int size, bool glow, std::function<bool()> playing, QWidget* parent)
        : Tappable(parent), glow_(glow), playing_(std::move(playing)) {
        setFixedSize(size + (glow ? 16 : 0), size + (glow ? 16 : 0));
        size_ = size;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(width() / 2.0, height() / 2.0);
        if (glow_) {
            QRadialGradient g(c, width() / 2.0);
            g.setColorAt(0.6, AppColors::withOpacity(AppColors::gold, 0.35));
            g.setColorAt(1, AppColors::withOpacity(AppColors::gold, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(rect());
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppColors::gold));
        p.drawEllipse(c, size_ / 2.0, size_ / 2.0);
        const double icon = size_ * 0.55;
        paintIcon(p, playing_() ? Icon::pause : Icon::play,
                  QRectF(c.x() - icon / 2, c.y() - icon / 2, icon, icon), QColor::fromRgba(AppColors::ink));
    }

private:
    bool glow_;
    std::function<bool()> playing_;
    int size_ = 32;
};
}  // namespace

NowPlayingFooter::NowPlayingFooter(QVariantMap record, bool expanded, std::shared_ptr<NowPlayingSource> source,
                                   QWidget* parent)
    : Tappable(parent), record_(std::move(record)), expanded_(expanded), source_(std::move(source)) {
    setObjectName(QStringLiteral("NowPlayingFooter"));
    // The circle is a child that accepts its own mouse presses, so a click on it does not also
    // open the score.
    toggle_ = new ToggleCircle(expanded ? 32 : 46, !expanded, [this] { return isPlaying(); }, this);
    toggle_->setObjectName(QStringLiteral("NowPlayingToggle"));
    toggle_->onTap = [this] {
        if (!source_) return;
        if (source_->isPlaying())
            source_->pause();
        else
            source_->play();
    };
    if (expanded_) {
        const QVariant thumb = record_.value(QStringLiteral("thumbnail"));
        thumb_ = new ScoreThumbnail(thumb.isValid() ? std::optional<QString>(thumb.toString()) : std::nullopt, this);
        wave_ = new Waveform(12, QColor::fromRgba(AppColors::gold), 9, 44, isPlaying(), this);
        setFixedHeight(62);
        const QString route = scoreRouteForRecord(record_);
        onTap = [route] {
            auto pushed = AppRouter::instance().pushNamed(route);
            Q_UNUSED(pushed);
        };
    } else {
        // No onTap is set here, which leaves the compact footer inert around the circle, hence the
        // arrow in place of Tappable's hand cursor.
        setFixedHeight(toggle_->height());
        setCursor(Qt::ArrowCursor);
    }
    if (source_) connect(source_.get(), &NowPlayingSource::changed, this, [this] { refresh(); });
}

QString NowPlayingFooter::title() const {
    // The store lists every record with a title, empty when none was found.
    const QString title = record_.value(QStringLiteral("title")).toString();
    return title.isEmpty() ? QStringLiteral("Score") : title;
}

QString NowPlayingFooter::tempoText() const {
    return QString::number(source_ ? source_->bpm() : 120) + QStringLiteral(" BPM");
}

QSize NowPlayingFooter::sizeHint() const { return QSize(expanded_ ? 220 : 62, height()); }

void NowPlayingFooter::refresh() {
    if (wave_) wave_->setAnimate(isPlaying());
    toggle_->update();
    update();
}

void NowPlayingFooter::resizeEvent(QResizeEvent*) {
    if (!expanded_) {
        toggle_->move((width() - toggle_->width()) / 2, 0);
        return;
    }
    // These positions must match paintEvent: the 38 px thumbnail leaves a 1 px rim of its 40 px
    // white tile, and the waveform shares the title's left edge at 58 and ends at 102, 6 px before
    // the tempo.
    thumb_->setGeometry(10, (height() - 38) / 2, 38, 38);
    toggle_->move(width() - 10 - toggle_->width(), (height() - toggle_->height()) / 2);
    wave_->move(58, 35);
}

void NowPlayingFooter::paintEvent(QPaintEvent*) {
    if (!expanded_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.setBrush(QColor(255, 255, 255, 14));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    // The thumbnail sits in a white rounded tile.
    QPainterPath tile;
    tile.addRoundedRect(QRectF(9, (height() - 40) / 2.0, 40, 40), 8, 8);
    p.fillPath(tile, Qt::white);
    // The right limit stays 8 px short of the circle: at a width of 220 the title runs from 58 to
    // 170 and the circle starts at 178.
    const double textLeft = 58, textRight = width() - 50;
    p.setPen(Qt::white);
    p.setFont(AppFonts::font(AppFonts::body, 13, QFont::DemiBold));
    p.drawText(QRectF(textLeft, 10, textRight - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(title(), Qt::ElideRight, static_cast<int>(textRight - textLeft)));
    p.setPen(QColor(255, 255, 255, 150));
    p.setFont(AppFonts::font(AppFonts::mono, 10, QFont::Medium));
    p.drawText(QRectF(textLeft + 50, 31, textRight - textLeft - 50, 14), Qt::AlignLeft | Qt::AlignVCenter,
               tempoText());
}

}  // namespace md
