#include "page_view_composition.h"

#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace md::host {

bool composeForPageViews(QWidget* window) {
    if (!window || !QSGRendererInterface::isApiRhiBased(QQuickWindow::graphicsApi())) return false;
    // Qt reads what a window is composed with from the widgets in it when
    // the native window is made; hidden, this one loads no scene and draws
    // nothing.
    auto* stand = new QQuickWidget(window);
    stand->setObjectName(QStringLiteral("page-composition"));
    stand->setAttribute(Qt::WA_TransparentForMouseEvents);
    stand->setFocusPolicy(Qt::NoFocus);
    stand->hide();
    return true;
}

}  // namespace md::host
