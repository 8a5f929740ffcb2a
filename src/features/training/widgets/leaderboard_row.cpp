/*
 * Lays out one player's row from left to right and paints the rounded background behind it. The
 * player's position gives both the number on the badge and the zone, which is worked out once in
 * the constructor and read again at painting for the coloured strip. Whether the player is the
 * current user decides the name's weight, the extra badge and pencil, and the background and
 * border.
 */
#include "features/training/widgets/leaderboard_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/training/widgets/elided_label.h"
#include "features/training/widgets/league_avatar.h"
#include "features/training/widgets/rank_badge.h"

namespace md {

namespace {
constexpr QRgb kOwnRow = 0xFFECE6D8;
constexpr QRgb kOtherRow = 0xFFFBF8F1;

}  // namespace

// Positions count from 0 but ranks from 1, so index 0 in a board of 20 becomes rank 1 of 20 for
// both the zone and the badge. The participant is copied, so the row does not depend on the
// caller's list staying alive.
LeaderboardRow::LeaderboardRow(const LeaderboardParticipant& participant, int index, int count,
                               std::shared_ptr<AvatarImages> images,
                               std::function<void()> onEditName, QWidget* parent)
    : QWidget(parent), participant_(participant), zone_(leagueZone(index + 1, count)) {
    setObjectName(QStringLiteral("LeaderboardRow"));
    setMinimumHeight(62);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 14, 10);
    row->setSpacing(12);
    row->addWidget(new RankBadge(index + 1, 30, AppColors::sand, this));
    avatar_ =
        new LeagueAvatar(participant.displayName, participant.photoUrl, std::move(images), this);
    row->addWidget(avatar_);

    auto* name = new ElidedLabel(participant.displayName, this);
    name->setFont(AppFonts::font(AppFonts::body, 15,
                                 participant.isCurrentUser ? QFont::ExtraBold : QFont::Medium));
    name->setStyleSheet(QStringLiteral("color: #060D18;"));
    name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(name, 1);
    // On other players' rows you_ and pencil_ stay null, and pencil_ is also null on the user's
    // own row when no callback was given. Code that uses the accessors has to allow for this.
    if (participant.isCurrentUser) {
        you_ = new QLabel(QStringLiteral("YOU"), this);
        you_->setFont(AppFonts::font(AppFonts::body, 10, QFont::ExtraBold));
        you_->setStyleSheet(QStringLiteral(
            "color: #0A1422; background: #F3C969; border-radius: 6px; padding: 2px 6px;"));
        you_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(you_, 0, Qt::AlignVCenter);
        if (onEditName) {
            pencil_ = new QToolButton(this);
            pencil_->setText(QStringLiteral("✎"));
            pencil_->setToolTip(QStringLiteral("Edit Display Name"));
            pencil_->setAutoRaise(true);
            pencil_->setCursor(Qt::PointingHandCursor);
            pencil_->setStyleSheet(
                QStringLiteral("QToolButton { color: #5C6470; border: none; font-size: 16px; }"));
            // The callback can be moved here because this is its last use; the connection owns it
            // from now on.
            connect(pencil_, &QToolButton::clicked, this, std::move(onEditName));
            row->addWidget(pencil_);
        }
    }
    auto* xp = new QLabel(QStringLiteral("⭐ %1 XP").arg(participant.xp), this);
    xp->setFont(AppFonts::font(AppFonts::mono, 14, QFont::Bold));
    xp->setStyleSheet(QStringLiteral("color: #060D18;"));
    row->addWidget(xp);
}

void LeaderboardRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 leaves room for the border, which is centred on the path: with the 2-wide pen
    // of the user's own row, half of it lies outside the box.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, 14, 14);
    const bool own = participant_.isCurrentUser;
    p.setPen(QPen(QColor::fromRgba(own ? AppColors::ink : AppColors::sand), own ? 2 : 1));
    p.setBrush(QColor::fromRgba(own ? kOwnRow : kOtherRow));
    p.drawPath(shape);
    if (zone_ == LeagueZone::none) return;
    // The strip is a plain rectangle 5 wide, and the clip cuts it to the row's rounded corners. It
    // has to come after the background, which would otherwise cover it.
    p.setClipPath(shape);
    p.fillRect(QRectF(box.left(), box.top(), 5, box.height()),
               QColor::fromRgba(zone_ == LeagueZone::promotion ? kPromotionGreen : kDemotionRed));
}

}  // namespace md
