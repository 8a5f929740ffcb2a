#include "shared/widgets/snack_bar.h"

#include <QEvent>
#include <QTimer>

#include "app/theme/app_colors.h"
#include "app/theme/app_fonts.h"

namespace md {
namespace {
const char* kProp = "md_snack_leaving";
}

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
    window->installEventFilter(this);
    place();
}

SnackBar* SnackBar::current(QWidget* window) {
    if (!window) return nullptr;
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
    bar->QLabel::show();
    bar->raise();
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
    const int width = std::min(560, w->width() - 32);
    setFixedWidth(width);
    adjustSize();
    move((w->width() - width) / 2, w->height() - height() - 24);
}

}  // namespace md
