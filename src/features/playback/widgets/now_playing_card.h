// The library's large card of the open score: thumbnail, title, key and
// length, position and total time, and a play/pause button that drives the
// scheduler. Redraws five times a second while playback runs.
#pragma once
#include <QElapsedTimer>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <functional>

namespace md {

class PlaybackNotifier;

class NowPlayingCard : public QWidget {
    Q_OBJECT
public:
    // `keyLine` is the key and length ("D Major · 24 measures"), or empty
    // while they are not known.
    NowPlayingCard(PlaybackNotifier& playback, QVariantMap record, bool flush, bool compact,
                   QString keyLine, std::function<void()> onTap, QWidget* parent = nullptr);

    QString elapsedText() const;
    QString totalText() const;
    const QString& keyLine() const { return keyLine_; }
    bool isRefreshing() const { return refresh_.isActive(); }
    QRectF buttonRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void hideEvent(QHideEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void followPlayback();
    QRectF cardRect() const;

    PlaybackNotifier& playback_;
    QVariantMap record_;
    bool flush_, compact_;
    QString keyLine_;
    std::function<void()> onTap_;
    QTimer refresh_;
    QElapsedTimer phase_;
};

}  // namespace md
