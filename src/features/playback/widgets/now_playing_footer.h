// The shell sidebar's now-playing footer for the open score's record.
// Expanded: thumbnail, title, bars and tempo, and a play/pause disc; a tap
// elsewhere asks to open "/score?id=...". Compact: the disc alone.
#pragma once
#include <QTimer>
#include <QElapsedTimer>
#include <QVariantMap>
#include <QWidget>
#include <functional>

namespace md {

class PlaybackNotifier;

class NowPlayingFooter : public QWidget {
    Q_OBJECT
public:
    NowPlayingFooter(PlaybackNotifier& playback, QVariantMap record, bool expanded,
                     std::function<void(const QString& route)> openRoute, QWidget* parent = nullptr);

    QRectF discRect() const;
    QString scoreRoute() const;
    QString titleText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void followPlayback();

    PlaybackNotifier& playback_;
    QVariantMap record_;
    bool expanded_;
    std::function<void(const QString&)> openRoute_;
    QTimer animation_;
    QElapsedTimer phase_;
};

}  // namespace md
