// Painters of the stage piano's panel controls and keys. Each shows what it
// is given inside its rectangle; the screen owns every value and the
// gestures. `lever` is the lever's travel: 0 at the top (on), 1 at the bottom.
#pragma once
#include <QPainter>
#include <QRectF>
#include <QString>

#include "features/piano_mode/data/stage_voices.h"

namespace md {

void paintToggleSwitch(QPainter& p, const QRectF& r, const QString& label, bool on, double lever);
void paintVoiceSwitch(QPainter& p, const QRectF& r, const StageVoice& voice, bool selected,
                      double lever);
void paintLcdReadout(QPainter& p, const QRectF& r, const StageVoice& voice, int tempo,
                     int transpose);
void paintVuMeter(QPainter& p, const QRectF& r, double level);
void paintMidiInPlate(QPainter& p, const QRectF& r, int devices);
void paintPowerButton(QPainter& p, const QRectF& r, bool on);
void paintExitButton(QPainter& p, const QRectF& r);
void paintKnobControl(QPainter& p, const QRectF& r, const QString& label, double fraction);
void paintPitchWheel(QPainter& p, const QRectF& slot, const QString& label, double value,
                     bool springBack);
void paintWhiteKey(QPainter& p, const QRectF& r, bool pressed, const QString& label,
                   bool separator);
void paintBlackKey(QPainter& p, const QRectF& r, bool pressed);
// A small caption turned a quarter (clockwise) or three quarters.
void paintTurnedText(QPainter& p, const QRectF& r, const QString& text, bool clockwise);
void paintGroupFrame(QPainter& p, const QRectF& r, const QString& title);

}  // namespace md
