// The sidebar's now-playing footer for the record of the current score:
// thumbnail, title, waveform and tempo with a play/pause circle (expanded),
// or the circle alone (compact).
#pragma once
#include <QVariantMap>

#include "shared/widgets/tappable.h"
#include "shell/shell_hooks.h"

namespace md {

class Waveform;

class NowPlayingFooter : public Tappable {
public:
    NowPlayingFooter(QVariantMap record, bool expanded, std::shared_ptr<NowPlayingSource> source,
                     QWidget* parent = nullptr);
    QString title() const;
    QString tempoText() const;
    bool isPlaying() const { return source_ && source_->isPlaying(); }
    // The play/pause circle.
    Tappable* toggleButton() const { return toggle_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    QVariantMap record_;
    bool expanded_;
    std::shared_ptr<NowPlayingSource> source_;
    Tappable* toggle_ = nullptr;
    Waveform* wave_ = nullptr;
    class ScoreThumbnail* thumb_ = nullptr;
};

}  // namespace md
