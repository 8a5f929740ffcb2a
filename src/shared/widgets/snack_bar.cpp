/*
 * Shows a short message near the bottom of a window and removes it after a given time. There are
 * two ways in: one show creates a SnackBar, which follows its window's resizes, the other a plain
 * QLabel placed once. Both give their widget the object name "SnackBar", and each show first
 * retires the message it finds on the same window.
 */
#include "shared/widgets/snack_bar.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include "core/log.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"

namespace md {
namespace {
const char* kProp = "md_snack_leaving";

// Takes the anchor's window, without an anchor the active window, and failing that the first
// visible top-level one. The result is null when there is none of these, which callers must check.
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

SnackBar::SnackBar(QWidget* window, const QString& text, SnackKind kind) : QLabel(text, window), kind_(kind) {
    setObjectName(QStringLiteral("SnackBar"));
    setTextFormat(Qt::PlainText);  // texts name files and titles from outside
    const QString bg = kind == SnackKind::success   ? QStringLiteral("#05E772")
                       : kind == SnackKind::failure ? QStringLiteral("#FF4D4D")
                                                    : QStringLiteral("#0A1422");
    const QString fg = kind == SnackKind::success ? QStringLiteral("#060D18") : QStringLiteral("#FFFFFF");
    setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px; padding: 12px 18px; }")
                      .arg(bg, fg));
    setFont(AppFonts::font(AppFonts::body, 14, QFont::Medium));
    setWordWrap(true);
    // The window's resizes arrive in eventFilter, which calls place again.
    window->installEventFilter(this);
    place();
}

SnackBar* SnackBar::current(QWidget* window) {
    if (!window) return nullptr;
    // deleteLater leaves a bar among the children until the event loop runs, so bars marked as
    // leaving are skipped.
    for (SnackBar* bar : window->findChildren<SnackBar*>(Qt::FindDirectChildrenOnly))
        if (!bar->property(kProp).toBool()) return bar;
    return nullptr;
}

SnackBar* SnackBar::show(QWidget* context, const QString& text, SnackKind kind, int ms) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) return nullptr;
    if (SnackBar* old = current(window)) {
        old->setProperty(kProp, true);  // leaving
        old->hide();
        old->deleteLater();
    }
    auto* bar = new SnackBar(window, text, kind);
    // The class's own static show functions hide the inherited one, hence the qualified call.
    bar->QLabel::show();
    bar->raise();
    // With the bar as context the timer is dropped when the bar is deleted, so a replaced bar's
    // callback cannot touch freed memory.
    QTimer::singleShot(ms, bar, [bar] {
        bar->setProperty(kProp, true);
        bar->hide();
        bar->deleteLater();
    });
    return bar;
}

bool SnackBar::eventFilter(QObject* o, QEvent* e) {
    if (o == parentWidget() && e->type() == QEvent::Resize) place();
    return false;
}

void SnackBar::place() {
    QWidget* w = parentWidget();
    // A window 1000 wide gets a bar of 560, one 400 wide a bar of 368 with 16 pixels free on each
    // side.
    const int width = std::min(560, w->width() - 32);
    setFixedWidth(width);
    // The width must be fixed before this, as it decides how the text wraps and so the height,
    // which the move below needs.
    adjustSize();
    move((w->width() - width) / 2, w->height() - height() - 24);
}

void SnackBar::removeAll(QWidget* anchor) {
    QWidget* host = hostOf(anchor);
    if (!host) return;
    // The search goes by object name through all descendants, and SnackBar is itself a QLabel, so
    // bars from both show functions are found.
    for (QLabel* old : host->findChildren<QLabel*>(QStringLiteral("SnackBar"))) old->deleteLater();
}

void SnackBar::show(QWidget* anchor, const QString& text, SnackTone tone, int ms) {
    QWidget* host = hostOf(anchor);
    if (!host) {
        log::write(QStringLiteral("SnackBar"), QStringLiteral("no window to show: ") + text);
        return;
    }
    for (QLabel* old : host->findChildren<QLabel*>(QStringLiteral("SnackBar"))) {
        // The old label lives on until the event loop deletes it; without its name, later searches
        // no longer take it for a current message.
        old->setObjectName(QString());
        old->deleteLater();
    }
    auto* label = new QLabel(text, host);
    label->setObjectName(QStringLiteral("SnackBar"));
    label->setTextFormat(Qt::PlainText);  // texts name files and titles from outside
    label->setProperty("tone", int(tone));
    label->setProperty("durationMs", ms);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    const char* bg = tone == SnackTone::success ? "#05E772" : tone == SnackTone::error ? "#FF4D4D" : "#0A1422";
    const char* fg = tone == SnackTone::success ? "#060D18" : "#FBF8F1";
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 10px;"
                                        " padding: 12px 18px; font-weight: 600; }")
                             .arg(QLatin1String(bg), QLatin1String(fg)));
    // The lower bound wins in narrow hosts: at 220 wide, 188 is raised to 200, which leaves 10
    // pixels on each side.
    const int width = std::min(560, std::max(200, host->width() - 32));
    label->setFixedWidth(width);
    label->adjustSize();
    label->move((host->width() - width) / 2, host->height() - label->height() - 24);
    label->raise();
    label->show();
    // With the label as receiver, the timer does nothing if the label has already been deleted.
    QTimer::singleShot(ms, label, &QObject::deleteLater);
}

}  // namespace md
