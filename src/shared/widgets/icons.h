// Small drawn icons for the frame's controls (no icon font is shipped).
#pragma once
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QRectF>

namespace md {

enum class Icon {
    library, libraryOutlined, school, schoolOutlined, piano, pianoOutlined,
    plus, play, pause, account, login, logout, edit, musicNote, download, google, apple,
    camera, file
};

// The stroke every drawn icon uses: round caps and joins.
QPen iconPen(const QColor& color, double width);

void paintIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& color);
QIcon makeIcon(Icon icon, const QColor& color, int size = 20);

}  // namespace md
