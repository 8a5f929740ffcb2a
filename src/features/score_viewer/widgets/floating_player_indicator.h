// Stands in for the minimised playback panel: a dark pill with the play or
// pause disc and a button that brings the panel back.
#pragma once
#include <QWidget>

namespace md {

class PlaybackNotifier;
class ScoreViewerNotifier;
class PlayDisc;
class DeckIconButton;

class FloatingPlayerIndicator : public QWidget {
public:
    FloatingPlayerIndicator(PlaybackNotifier& playback, ScoreViewerNotifier& viewer,
                            QWidget* parent = nullptr);
    PlayDisc* disc() const { return disc_; }
    DeckIconButton* expandButton() const { return expand_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PlaybackNotifier& playback_;
    PlayDisc* disc_;
    DeckIconButton* expand_;
};

}  // namespace md
