// The Melodrift program: the Qt application, the main window and the
// library's start-up on the event loop.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "app/app_main.h"
#include "main_host_window.h"
#include "notification_permission.h"

int main(int argc, char* argv[]) {
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Melodrift"));
    QApplication::setApplicationVersion(QStringLiteral(MELODRIFT_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);

    md::host::MainHostWindow window;
    window.show();

    md::HostEmbedding embedding;
    embedding.showRootView = [&window](QWidget* root) { window.setRootView(root); };
    embedding.fatalStartupError = [&window](const QString& message) {
        QMessageBox::critical(&window, QStringLiteral("Melodrift"), message);
        QCoreApplication::exit(1);
    };
    QTimer::singleShot(0, &app, [embedding] {
        md::host::requestNotificationPermission();
        auto started = md::appMain(embedding);
        Q_UNUSED(started);
    });
    return app.exec();
}
