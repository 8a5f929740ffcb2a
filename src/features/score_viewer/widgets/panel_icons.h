// The playback panel's symbols, drawn with the painter (no icon font ships).
#pragma once
#include <QColor>
#include <QPainter>
#include <QRectF>

namespace md {

enum class PanelIcon {
    stop,
    previous,
    play,
    pause,
    next,
    loop,
    musicNote,
    queue,
    headphones,
    keyboard,
    more,
    arrowDown,
    arrowUp,
    minus,
    plus,
    timer,
    headset,
    zoom,
    share,
    code,
    piano,
    image,
    pdf,
    audioFile
};

void paintPanelIcon(QPainter& p, PanelIcon icon, const QRectF& box, const QColor& color);

}  // namespace md
