// The Melodrift program: the Qt application, the main window and the
// library's start-up on the event loop.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

#include "app/app_main.h"
#include "desktop_sharing.h"
#include "main_host_window.h"
#include "notification_permission.h"
#include "process_setup.h"
#include "single_instance.h"
#include "stall_watch.h"

int main(int argc, char* argv[]) {
    md::host::setUpProcessAsTheProgram(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Melodrift"));
    QApplication::setApplicationVersion(QStringLiteral(MELODRIFT_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);
    md::host::watchWindowThreadStalls(&app);

    // A second start hands its files to the running instance and ends.
    const QStringList opened =
        md::host::openedPathsFromArguments(app.arguments().mid(1), QDir::currentPath());
    md::host::SingleInstance single;
    switch (single.start(opened)) {
        case md::host::SingleInstance::Start::handedOver:
            return 0;
        case md::host::SingleInstance::Start::failed:
            return 1;
        case md::host::SingleInstance::Start::primary:
            break;
    }

    // A score opened at start: its page's engine, renderer and script start
    // beside the services and the splash (unless a kept picture of it will
    // cover the page: then after the first frame, like the start without a
    // score). Without one, the first screen is another, and the page starts
    // behind the painted splash instead, so that screen comes no later for it.
    if (!opened.isEmpty()) md::prestartScorePageFor(opened);

    md::host::MainHostWindow window;
    QObject::connect(&window, &md::host::MainHostWindow::firstFrameShown, &app,
                     [] { md::prestartScorePage(); });
    single.listen([&window](const QStringList& paths) {
        window.bringToFront();
        if (!paths.isEmpty()) md::host::DesktopSharing::instance().openFiles(paths);
    });
    if (!opened.isEmpty()) md::host::DesktopSharing::instance().openFiles(opened);

    md::HostEmbedding embedding;
    // The window appears with the library's first screen in it, so its first
    // painted frame is the splash (or an opened file's screen) rather than an
    // empty window.
    embedding.showRootView = [&window](QWidget* root) { window.showWithRootView(root); };
    embedding.placeRootView = [&window](QWidget* root) { window.placeRootView(root); };
    embedding.fatalStartupError = [&window](const QString& message) {
        window.show();
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Melodrift"), message,
                        QMessageBox::Ok, &window);
        box.setTextFormat(Qt::PlainText);  // the error may quote paths or file text
        box.exec();
        QCoreApplication::exit(1);
    };
    QTimer::singleShot(0, &app, [embedding] {
        md::host::requestNotificationPermission();
        auto started = md::appMain(embedding);
        Q_UNUSED(started);
    });
    return app.exec();
}
