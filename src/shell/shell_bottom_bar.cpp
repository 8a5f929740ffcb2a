/*
 * Draws the narrow layout's navigation and turns taps into router calls. The constructor builds
 * two items and the import button for one fixed view, which decides both the selected look and the
 * routes the tap handlers get from shell_logic; another view takes a new bar. resizeEvent places
 * the children and paintEvent cuts the notch. Both measure from the bar's top edge, height() -
 * kBarHeight, so a change to one must be matched in the other.
 */
#include "shell/shell_bottom_bar.h"

#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "routing/app_router.h"
#include "shared/widgets/icons.h"
#include "shared/widgets/melodrift_mark.h"
#include "shell/shell_logic.h"

namespace md {

BottomBarItem::BottomBarItem(bool library, bool selected, QWidget* parent)
    : Tappable(parent), library_(library), selected_(selected) {
    setObjectName(library ? QStringLiteral("BottomBar_Library") : QStringLiteral("BottomBar_Academy"));
    setFixedSize(84, 52);
}

void BottomBarItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fg = selected_ ? QColor::fromRgba(AppColors::gold) : QColor(255, 255, 255, 128);
    const Icon icon = library_ ? (selected_ ? Icon::library : Icon::libraryOutlined)
                               : (selected_ ? Icon::school : Icon::schoolOutlined);
    paintIcon(p, icon, QRectF((width() - 22) / 2.0, 6, 22, 22), fg);
    p.setPen(fg);
    p.setFont(AppFonts::font(AppFonts::body, 11, selected_ ? QFont::DemiBold : QFont::Medium));
    p.drawText(QRectF(0, 30, width(), 18), Qt::AlignHCenter | Qt::AlignVCenter,
               library_ ? QStringLiteral("Library") : QStringLiteral("Academy"));
}

RoundImportButton::RoundImportButton(QWidget* parent) : Tappable(parent) {
    setObjectName(QStringLiteral("RoundImportButton"));
    // The 6 extra pixels on each side leave room for the shadow, so the widget is 86 square around
    // a 74 disc. resizeEvent subtracts the same 6 when it docks the button.
    setFixedSize(ShellBottomBar::kButtonSize + 12, ShellBottomBar::kButtonSize + 12);
    auto* glyph = new MelodriftGlyph(32, QColor::fromRgba(AppColors::gold), 0.13, this);
    glyph->move((width() - 32) / 2, (height() - 32) / 2);
}

void RoundImportButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, height() / 2.0);
    const double r = ShellBottomBar::kButtonSize / 2.0;
    QRadialGradient shadow(c + QPointF(0, 3), r + 6);
    // The shadow keeps full strength out to 0.8 of its radius of 43, about 34, and fades out from
    // there; the disc drawn next covers most of the dark part.
    shadow.setColorAt(0.8, QColor(0, 0, 0, 90));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(c + QPointF(0, 3), r + 6, r + 6);
    p.setBrush(Qt::black);
    p.setPen(QPen(Qt::white, 2));
    // The 2 wide pen straddles its path, so a radius of r - 1 puts the ring's outer edge exactly
    // at r.
    p.drawEllipse(c, r - 1, r - 1);
}

ShellBottomBar::ShellBottomBar(ShellView view, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ShellBottomBar"));
    setFixedHeight(totalHeight());
    library_ = new BottomBarItem(true, view == ShellView::library, this);
    academy_ = new BottomBarItem(false, view == ShellView::academy, this);
    import_ = new RoundImportButton(this);
    library_->onTap = [view] {
        // Library and Academy replace the current route, while import is pushed on top of it. An
        // empty result means the target is already shown, and the tap does nothing.
        if (auto r = navItemTapRoute(ShellNavItem::library, view)) AppRouter::instance().pushReplacementNamed(*r);
    };
    academy_->onTap = [view] {
        if (auto r = navItemTapRoute(ShellNavItem::academy, view)) AppRouter::instance().pushReplacementNamed(*r);
    };
    import_->onTap = [view] {
        if (auto r = importTapRoute(view)) {
            auto pushed = AppRouter::instance().pushNamed(*r);
            Q_UNUSED(pushed);
        }
    };
}

void ShellBottomBar::resizeEvent(QResizeEvent*) {
    const int barTop = height() - kBarHeight;
    const int cx = width() / 2;
    // 72 between the items, around the docked button.
    const int gap = 72 + kButtonSize / 2;
    // At width 400, cx is 200 and gap / 2 is 54, so Library spans 38 to 122 and Academy 278 to
    // 362, both 78 from the centre.
    library_->move(cx - gap / 2 - library_->width() - 24, barTop + 4);
    academy_->move(cx + gap / 2 + 24, barTop + 4);
    // The y comes to 37 - 37 - 6 = -6, which puts the disc's centre on the bar's top edge, where
    // the notch is centred too.
    import_->move(cx - import_->width() / 2, barTop - kButtonSize / 2 - 6);
}

void ShellBottomBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double barTop = height() - kBarHeight;
    QPainterPath bar;
    bar.addRect(QRectF(0, barTop, width(), kBarHeight));
    QPainterPath notch;
    const double nr = kButtonSize / 2.0 + kNotchMargin;
    // The radius is 37 + 10 = 47, leaving a gap of 10 around the button. The circle's centre lies
    // on the bar's edge, so just its lower half cuts into the bar.
    notch.addEllipse(QPointF(width() / 2.0, barTop), nr, nr);
    p.fillPath(bar.subtracted(notch), QColor::fromRgba(0xFF0B1524));
}

}  // namespace md
