#include "shell/account_footer.h"

#include <QPainter>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "shared/widgets/outside_text.h"
#include "shell/shell_hooks.h"
#include "shell/shell_logic.h"

namespace md {

void paintGradientAvatar(QPainter& p, const QRectF& box) {
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, QColor::fromRgba(AppColors::lilac));
    g.setColorAt(1, QColor::fromRgba(AppColors::teal));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(box);
}

AccountFooter::AccountFooter(bool expanded, QWidget* parent) : Tappable(parent), expanded_(expanded) {
    setObjectName(QStringLiteral("AccountFooter"));
    const auto& users = shellHooks().currentUser;
    name_ = accountFooterName(users ? users->currentUser() : std::nullopt);
    setFixedHeight(52);
    setToolTip(plainToolTip(name_));
}

QSize AccountFooter::sizeHint() const { return QSize(expanded_ ? 220 : 52, 52); }

void AccountFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double y = (height() - 32) / 2.0;
    const QRectF avatar(expanded_ ? 10 : (width() - 32) / 2.0, y, 32, 32);
    paintGradientAvatar(p, avatar);
    if (!expanded_) return;
    p.setPen(QColor(255, 255, 255, 220));
    p.setFont(AppFonts::font(AppFonts::body, 14, QFont::DemiBold));
    const QRectF text(avatar.right() + 12, 0, width() - avatar.right() - 20, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(name_, Qt::ElideRight, static_cast<int>(text.width())));
}

}  // namespace md
