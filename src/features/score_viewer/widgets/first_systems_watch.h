// Watches the frames a score page's view renders until one holds ink (the
// engraved systems, or the page's error text): the page says its first
// systems are drawn when its own frames are out, but on a busy machine the
// view can go on showing the empty sheet a while longer, and the cover must
// not come off before the view shows the score.
#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

class QImage;
class QWebEngineView;

namespace md {

class FirstSystemsWatch : public QObject {
    Q_OBJECT
public:
    // Runs `shown` once, with the first rendered frame of `view` that holds
    // ink; at once when the view renders no frames of its own. Gives up (and
    // runs it) after `giveUpMs`, so a view that never shows ink is not
    // covered for ever. Deletes itself after.
    static void start(QWebEngineView* view, std::function<void()> shown, int giveUpMs);

    // Whether a picture of the view holds engraved ink: opaque dark pixels.
    static bool holdsInk(const QImage& frame);

private:
    FirstSystemsWatch(QWebEngineView* view, std::function<void()> shown);
    void look();
    void armForNextFrame();
    void finish();

    QPointer<QWebEngineView> view_;
    std::function<void()> shown_;
};

}  // namespace md
