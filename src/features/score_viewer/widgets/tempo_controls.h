// The tempo dial of the playback panel and the sheet it opens. The dial
// shows the tempo's place in 40..240 as a ring; the sheet's slider and step
// buttons send tempos within 40..240 and never one of their own accord.
#pragma once
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "shared/widgets/tappable.h"

class QLabel;
class QSlider;

namespace md {

class PlaybackNotifier;

class TempoDial : public Tappable {
public:
    TempoDial(bool compact, QWidget* parent = nullptr);
    void setBpm(int bpm);
    int bpm() const { return bpm_; }
    // Called on a tap and on a long press.
    std::function<void()> onOpen;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool compact_;
    int bpm_ = 0;
    QTimer longPress_;
    bool longPressed_ = false;
};

class TempoSheet : public QWidget {
public:
    explicit TempoSheet(PlaybackNotifier& playback, QWidget* parent = nullptr);
    QSlider* slider() const { return slider_; }
    QString readout() const;
    // Runs a tap on the step button labelled "-10" ... "+10".
    void tapStep(int step);

private:
    void follow();
    PlaybackNotifier& playback_;
    QLabel* readout_ = nullptr;
    QSlider* slider_ = nullptr;
};

// Opens the tempo sheet over `context` (dark, top corners of radius 24).
void showTempoSheet(QWidget* context, PlaybackNotifier& playback);

}  // namespace md
