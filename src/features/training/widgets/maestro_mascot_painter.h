// The maestro: an owl-like conductor with spectacles and a baton.
#pragma once
#include <QPainter>
#include <QSizeF>

namespace md {

class MaestroMascotPainter {
public:
    static void paint(QPainter& p, const QSizeF& size);
};

// A speech-bubble tail pointing left; its right edge stays open so it merges
// with the bubble it is attached to.
class BubbleTailPainter {
public:
    static void paint(QPainter& p, const QSizeF& size);
};

}  // namespace md
