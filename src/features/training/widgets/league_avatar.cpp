/*
 * Shows initials on a gradient at once and swaps in a picture if one arrives. The constructor
 * starts the load without waiting; its result lands in picture_, and a repaint then takes the
 * picture branch. A failed load changes nothing, so the initials stay.
 */
#include "features/training/widgets/league_avatar.h"

#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_fonts.h"
#include "shared/utils/avatar_images.h"
#include "features/training/data/league_board_rules.h"

namespace md {

namespace {
// Takes its arguments by value so that they live in the coroutine across the wait. The apply
// function holds a bare pointer to the avatar, so target has to be tested after the wait and
// before the call.
Task<> loadInto(QPointer<QWidget> target, std::shared_ptr<AvatarImages> images, QString url,
                std::function<void(QImage)> apply) {
    QImage image = co_await images->load(url);
    if (target && !image.isNull()) apply(std::move(image));
}
}  // namespace

LeagueAvatar::LeagueAvatar(const QString& name, const QString& photoUrl,
                           std::shared_ptr<AvatarImages> images, QWidget* parent)
    : QWidget(parent), initial_(avatarInitial(name)), gradient_(avatarGradientIndex(name)) {
    setFixedSize(38, 38);
    if (!photoUrl.isEmpty() && images) {
        QPointer<QWidget> self(this);
        fireAndForget(loadInto(self, images, photoUrl,
                               [this](QImage image) {
                                   picture_ = std::move(image);
                                   update();
                               }),
                      "Leaderboard");
    }
}

void LeagueAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    p.setClipPath(circle);
    if (!picture_.isNull()) {
        // The picture is scaled to cover the circle and centred, not squeezed: 100 x 50 becomes 76
        // x 38 and is drawn at x = -19, which cuts equal parts from both sides.
        const QImage filled =
            picture_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QPointF((width() - filled.width()) / 2.0, (height() - filled.height()) / 2.0),
                    filled);
        return;
    }
    const auto [from, to] = avatarGradient(gradient_);
    QLinearGradient g(QPointF(0, 0), QPointF(width(), height()));
    g.setColorAt(0, QColor::fromRgba(from));
    g.setColorAt(1, QColor::fromRgba(to));
    p.fillRect(rect(), g);
    p.setPen(Qt::white);
    p.setFont(AppFonts::font(AppFonts::body, 16, QFont::Bold));
    p.drawText(rect(), Qt::AlignCenter, initial_);
}

}  // namespace md
