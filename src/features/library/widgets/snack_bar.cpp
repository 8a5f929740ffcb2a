/*
 * Puts a self-removing label on top of a window's own contents. Both entry points find the window
 * through hostOf and the labels through their object name, so no pointer to the current message is
 * kept. Deletion goes through deleteLater and therefore happens back in the event loop, not during
 * the call.
 */
#include "features/library/widgets/snack_bar.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include "app/log.h"

namespace md {
namespace {
// Tries the anchor's window, then the active window, then the first visible top-level widget; null
// when none of these exists.
QWidget* hostOf(QWidget* anchor) {
    QWidget* w = anchor ? anchor->window() : QApplication::activeWindow();
    if (!w) {
        const auto tops = QApplication::topLevelWidgets();
        for (QWidget* t : tops)
            if (t->isVisible()) return t;
    }
    return w;
}
}  // namespace

void SnackBar::removeAll(QWidget* anchor) {
    QWidget* host = hostOf(anchor);
    if (!host) return;
    for (QLabel* old : host->findChildren<QLabel*>(QStringLiteral("SnackBar"))) old->deleteLater();
}

void SnackBar::show(QWidget* anchor, const QString& text, SnackTone tone, int ms) {
    QWidget* host = hostOf(anchor);
    if (!host) {
        log::write(QStringLiteral("SnackBar"), QStringLiteral("no window to show: ") + text);
        return;
    }
    for (QLabel* old : host->findChildren<QLabel*>(QStringLiteral("SnackBar"))) {
        // The old label lives on until the event loop runs, so it gives up the name now; otherwise
        // a lookup by name could find it beside the new one.
        old->setObjectName(QString());
        old->deleteLater();
    }
    auto* label = new QLabel(text, host);
    label->setObjectName(QStringLiteral("SnackBar"));
    label->setTextFormat(Qt::PlainText);  // texts name files and titles from outside
    label->setProperty("tone", int(tone));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    const char* bg = tone == SnackTone::success ? "#05E772" : tone == SnackTone::error ? "#FF4D4D" : "#0A1422";
    const char* fg = tone == SnackTone::success ? "#060D18" : "#FBF8F1";
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px;"
                                        " padding: 12px 18px; font-weight: 600; }")
                             .arg(QLatin1String(bg), QLatin1String(fg)));
    // A host 400 wide gives a label of 368 at x = 16; one 1000 wide stops at 560, at x = 220.
    const int width = std::min(560, std::max(200, host->width() - 32));
    label->setFixedWidth(width);
    // The height depends on wrapping at the fixed width, and the move below needs that height to
    // leave 24 pixels under the label.
    label->adjustSize();
    label->move((host->width() - width) / 2, host->height() - label->height() - 24);
    label->raise();
    label->show();
    // With the label as the timer's context, a label deleted earlier takes its pending call with
    // it.
    QTimer::singleShot(ms, label, &QObject::deleteLater);
}

}  // namespace md
