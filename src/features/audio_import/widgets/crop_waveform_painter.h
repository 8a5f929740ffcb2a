// Paints the cropper's waveform area: the selection's background, the 64
// bars, the playhead and the two handles.
#pragma once
#include <QColor>
#include <QList>
#include <QPainter>
#include <QSizeF>

namespace md {

struct CropPaintInput {
    QList<double> bars;
    double start = 0.0;
    double end = 1.0;
    double playhead = 0.0;
    bool showPlayhead = false;
    QColor accent;
    bool operator==(const CropPaintInput&) const = default;
};

inline const QColor kCropOutsideBarColor = QColor(0x9C, 0xA3, 0xAF, int(0.28 * 255));

void paintCropWaveform(QPainter& p, const QSizeF& size, const CropPaintInput& input);

}  // namespace md
