#include "main_host_window.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/async.h"
#include "core/log.h"
#include "audio_trim.h"
#include "host_channels.h"
#include "shared/utils/worker_task.h"
#include "webview_transparency.h"
#include "window_geometry.h"

namespace md::host {
namespace {

Task<> runTrim(QString input, QString output, qint64 startMs, qint64 endMs,
               MainHostWindow::TrimCompletion completion) {
    std::optional<QString> error;
    try {
        auto work = onWorker([=] {
            trimToM4a(input, output, startMs, endMs);
            return true;
        });
        co_await std::move(work);
    } catch (const std::exception& e) {
        error = errorText(e);
        log::write(QStringLiteral("AudioTrimmer"), QStringLiteral("trim failed: ") + *error);
    }
    completion(std::move(error));
}

}  // namespace

MainHostWindow::MainHostWindow(QWidget* parent) : QMainWindow(parent) {
    installWebViewTransparency();
    setWindowTitle(QStringLiteral("Melodrift"));
    resize(1280, 800);
    placeOnScreen();
    registerHostChannels();
}

void MainHostWindow::setRootView(QWidget* root) {
    setCentralWidget(root);
}

void MainHostWindow::placeOnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    setGeometry(mainWindowGeometry(QRectF(screen->availableGeometry())).toRect());
}

void MainHostWindow::trimAudio(QString inputPath, QString outputPath, qint64 startMs, qint64 endMs,
                               TrimCompletion completion) {
    fireAndForget(
        runTrim(std::move(inputPath), std::move(outputPath), startMs, endMs, std::move(completion)),
        "AudioTrimmer");
}

}  // namespace md::host
