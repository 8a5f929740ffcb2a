#include "features/score_viewer/widgets/first_systems_watch.h"

#include <QImage>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QWebEngineView>

#include "core/log.h"

namespace md {
namespace {
// A few strokes of a note head are enough; the empty sheet has none at all.
constexpr int kInkPixels = 12;

QQuickWindow* sceneOf(QWebEngineView* view) {
    auto* quick = qobject_cast<QQuickWidget*>(view->focusProxy());
    return quick ? quick->quickWindow() : nullptr;
}
}  // namespace

bool FirstSystemsWatch::holdsInk(const QImage& frame) {
    const QImage img = frame.convertToFormat(QImage::Format_ARGB32);
    int ink = 0;
    for (int y = 0; y < img.height(); y += 2) {
        const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); x += 2)
            if (qAlpha(row[x]) > 200 && qGray(row[x]) < 110 && ++ink >= kInkPixels) return true;
    }
    return false;
}

void FirstSystemsWatch::start(QWebEngineView* view, std::function<void()> shown, int giveUpMs) {
    if (!view || !view->isVisible() || !sceneOf(view)) {
        shown();
        return;
    }
    auto* watch = new FirstSystemsWatch(view, std::move(shown));
    QTimer::singleShot(giveUpMs, watch, [watch, giveUpMs] {
        log::write(QStringLiteral("WebView"),
                   QStringLiteral("the view showed no systems %1 ms after the page drew them; "
                                  "uncovered all the same")
                       .arg(giveUpMs));
        watch->finish();
    });
    watch->look();
}

FirstSystemsWatch::FirstSystemsWatch(QWebEngineView* view, std::function<void()> shown)
    : QObject(view), view_(view), shown_(std::move(shown)) {}

void FirstSystemsWatch::look() {
    if (!view_ || !view_->isVisible() || !sceneOf(view_)) {
        finish();
        return;
    }
    // The grab renders the view's scene as it stands: the frame the user sees next.
    if (holdsInk(view_->grab().toImage())) {
        finish();
        return;
    }
    armForNextFrame();
}

void FirstSystemsWatch::armForNextFrame() {
    // Armed after the grab, so the grab's own rendering does not count: the
    // next look comes with the next frame the page sends.
    connect(sceneOf(view_), &QQuickWindow::afterRendering, this, &FirstSystemsWatch::look,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void FirstSystemsWatch::finish() {
    if (!shown_) return;
    std::exchange(shown_, nullptr)();
    deleteLater();
}

}  // namespace md
