// The segments solo, backing (only with stems) and original; the current
// mode's segment is filled with the accent colour.
#pragma once
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <vector>

#include "features/playback/playback_audio_mode.h"

namespace md {

class AudioModeSelector : public QWidget {
public:
    AudioModeSelector(bool compact, QWidget* parent = nullptr);
    void set(PlaybackAudioMode mode, bool hasStems);
    std::function<void(PlaybackAudioMode)> onSelected;

    const std::vector<PlaybackAudioMode>& segments() const { return segments_; }
    PlaybackAudioMode mode() const { return mode_; }
    QRect segmentRect(int index) const;
    void tapSegment(PlaybackAudioMode mode);
    // Tall: label beside the icon; deck: the tooltip of an icon-only segment.
    static QString label(PlaybackAudioMode mode);
    static QString tooltip(PlaybackAudioMode mode);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    bool compact_;
    PlaybackAudioMode mode_ = PlaybackAudioMode::solo;
    PlaybackAudioMode previous_ = PlaybackAudioMode::solo;
    std::vector<PlaybackAudioMode> segments_;
    QVariantAnimation fade_;
};

}  // namespace md
