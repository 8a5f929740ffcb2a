/*
 * Keeps two buttons in step with the notifiers behind them. A tap on the disc only asks the
 * playback notifier to play or pause; the disc's look follows from the notifier's changed signal,
 * so it also tracks playback started elsewhere.
 */
#include "features/score_viewer/widgets/floating_player_indicator.h"

#include <QHBoxLayout>
#include <QPainter>

#include "features/playback/playback_notifier.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/widgets/deck_icon_button.h"
#include "features/score_viewer/widgets/playback_panel.h"
#include "features/score_viewer/widgets/viewer_palette.h"

namespace md {

FloatingPlayerIndicator::FloatingPlayerIndicator(PlaybackNotifier& playback,
                                                 ScoreViewerNotifier& viewer, QWidget* parent)
    : QWidget(parent), playback_(playback) {
    setObjectName(QStringLiteral("floating-player-indicator"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 12, 8);
    row->setSpacing(6);
    disc_ = new PlayDisc(40, 20, this);
    disc_->onTap = [this] {
        if (playback_.state().isPlaying) {
            playback_.pause();
        } else {
            playback_.play();
        }
    };
    expand_ = new DeckIconButton(PanelIcon::arrowUp, QStringLiteral("Expand Player"), 36, 18, this);
    expand_->setObjectName(QStringLiteral("expand-player"));
    // Holds the viewer by reference, so the notifier must outlive this button.
    expand_->setAction([&viewer] { viewer.setPlayerMinimized(false); });
    row->addWidget(disc_);
    row->addWidget(expand_);
    // The connection below reports only later changes, so the present state is set here.
    disc_->setPlaying(playback_.state().isPlaying);
    connect(&playback_, &NotifierBase::changed, this,
            [this] { disc_->setPlaying(playback_.state().isPlaying); });
    // Comes after both buttons are in the row, since the size hint is worked out from the layout.
    setFixedSize(sizeHint());
}

void FloatingPlayerIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves a margin in which the shadow can show.
    const QRectF pill = QRectF(rect()).adjusted(3, 3, -3, -3);
    // Three faint pills, widest first and shifted 2 px down, overlap into a shadow that darkens
    // towards the pill.
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 22));
        p.drawRoundedRect(pill.adjusted(-i, -i + 2, i, i + 2), pill.height() / 2 + i,
                          pill.height() / 2 + i);
    }
    p.setPen(QPen(ViewerPalette::outline, 1));
    p.setBrush(ViewerPalette::panel);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
}

}  // namespace md
