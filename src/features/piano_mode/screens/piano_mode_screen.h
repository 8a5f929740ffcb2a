// The stage piano: one painted canvas with hit regions for the panel, the
// wheels and the keys, played by mouse, touch (any number of fingers) and
// MIDI keyboards. Narrow portrait windows get the whole canvas turned a
// quarter clockwise; input goes through the inverse turn. Going back never
// pops the screen: it calls onExit.
#pragma once
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

#include "features/piano_mode/data/stage_keyboard.h"
#include "features/piano_mode/data/stage_screen_layout.h"
#include "features/piano_mode/providers/stage_piano.h"
#include "features/piano_mode/widgets/vu_meter.h"

class QVariantAnimation;

namespace md {

class MidiService;
class MidiInputService;

class PianoModeScreen : public QWidget {
public:
    PianoModeScreen(MidiService& midi, MidiInputService& input, std::function<void()> onExit,
                    QWidget* parent = nullptr, VuMeter::RandomSource random = {});
    ~PianoModeScreen() override;

    StagePiano& piano() { return piano_; }
    const StagePiano& piano() const { return piano_; }
    const VuMeter& meter() const { return meter_; }
    const StageScreenLayout& screenLayout() const { return layout_; }
    const StageKeyboardLayout& keyboard() const { return keyboard_; }
    // Window coordinates of a key's centre and of a control's centre.
    QPointF keyCentre(const QString& keyId) const;
    QPointF controlCentre(const StageHit& hit) const;
    // Laid-out rectangle of a key.
    QRectF keyRect(const QString& keyId) const;

    // Pointer input in window coordinates; the mouse is pointer -1.
    void pointerDown(int pointer, QPointF windowPos);
    void pointerMove(int pointer, QPointF windowPos);
    void pointerUp(int pointer, QPointF windowPos);
    void pointerCancel(int pointer);

    void handleExit();

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool event(QEvent*) override;

private:
    struct Pointer {
        StageHit hit;
        QString key;
        QPointF last;  // laid-out coordinates
        double travel = 0;
        bool dragging = false;
    };
    void relayout();
    void onChanged(const QSet<int>& notes);
    void keyboardMove(Pointer& ptr, QPointF laidOut);
    void tapControl(const StageHit& hit);
    void syncLevers();
    double lever(const StageHit& hit) const;
    QPointF toLaidOut(QPointF windowPos) const;
    void paintPanel(QPainter& p);
    void paintKeyboardArea(QPainter& p);

    MidiService& midi_;
    MidiInputService& input_;
    std::function<void()> onExit_;
    StagePiano piano_;
    VuMeter meter_;
    StageScreenLayout layout_;
    StageKeyboardLayout keyboard_;
    std::map<int, Pointer> pointers_;
    struct Lever {
        double pos = 1;
        double target = 1;
        QVariantAnimation* anim = nullptr;
    };
    std::map<int, Lever> levers_;  // 0 VIB, 1 SUS, 2.. the voices
    QList<QMetaObject::Connection> subscriptions_;
    QElapsedTimer session_;
    bool orientationLocked_ = false;
};

}  // namespace md
