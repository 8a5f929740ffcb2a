// Geometry of the stage piano's on-screen keys: how many octaves a width
// holds, where each key lies, which key a point hits and which note it
// plays. Key ids are "w<n>" for white key n from the left and "b<n>" for
// the black key on white key n's right edge.
#pragma once
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

namespace md {

struct StageKey {
    QString id;
    QRectF rect;
    bool black = false;
    QString label;  // "C<octave>" on every C, else empty
};

struct StageKeyboardLayout {
    int octaves = 3;
    double width = 0, height = 0;
    double whiteWidth = 0, blackWidth = 0, blackHeight = 0;
    std::vector<StageKey> whites;
    std::vector<StageKey> blacks;

    int whiteCount() const { return octaves * 7; }
    // The key under a point of the keyboard, or empty; black keys win
    // within their height.
    QString keyAt(QPointF p) const;
    const StageKey* key(const QString& id) const;
};

// floor(width / 210), kept within 3..7.
int stageOctavesFor(double width);
StageKeyboardLayout layoutStageKeyboard(double width, double height);

// The note a key plays; -1 for an id that names no key.
int stageMidiForKey(const QString& id, int octaves, int transpose);

}  // namespace md
