// The four pictures of the first-run demonstrations: the playing score
// sheet, the crooked page, the crop boundary and the page being scanned.
// Each painter is a value of its inputs; a painter equal to the one it
// replaces needs no repaint.
#pragma once
#include <QPainter>
#include <QPointF>
#include <QSizeF>

namespace md::onboarding {

inline constexpr QRgb kInk = 0xFF060D18;
inline constexpr QRgb kGold = 0xFFF3C969;
inline constexpr QRgb kGreen = 0xFF05E772;

struct ScoreSheetPainter {
    double phase = 0;
    double progress = 0;
    bool isPlaying = false;
    void paint(QPainter& p, const QSizeF& size) const;
    bool shouldRepaint(const ScoreSheetPainter& old) const { return !(*this == old); }
    bool operator==(const ScoreSheetPainter&) const = default;
};

struct CrookedNotesPainter {
    bool isAligned = false;
    void paint(QPainter& p, const QSizeF& size) const;
    bool shouldRepaint(const CrookedNotesPainter& old) const { return !(*this == old); }
    bool operator==(const CrookedNotesPainter&) const = default;
};

struct CropBoundaryPainter {
    QPointF topLeft, topRight, bottomLeft, bottomRight;  // pixels
    double snap = 0;
    bool isAligned = false;
    void paint(QPainter& p, const QSizeF& size) const;
    bool shouldRepaint(const CropBoundaryPainter& old) const { return !(*this == old); }
    bool operator==(const CropBoundaryPainter&) const = default;
};

struct HighFidelityScanPainter {
    double scanY = 0;
    bool isComplete = false;
    double progress = 0;
    void paint(QPainter& p, const QSizeF& size) const;
    bool shouldRepaint(const HighFidelityScanPainter& old) const { return !(*this == old); }
    bool operator==(const HighFidelityScanPainter&) const = default;
};

}  // namespace md::onboarding
