/*
 * Lays out one leaderboard line from a participant: badge, name, then XP. The texts are set once
 * in the constructor from data the row also copies for itself, so changed data needs a new row.
 * The current-user flag acts twice, on the weight of the name and on the background in paintEvent.
 */
#include "features/training/widgets/mini_leaderboard_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/training/data/league_board_rules.h"
#include "features/training/widgets/elided_label.h"
#include "features/training/widgets/rank_badge.h"

namespace md {

MiniLeaderboardRow::MiniLeaderboardRow(const LeaderboardParticipant& participant, int position,
                                       QWidget* parent)
    : QWidget(parent), participant_(participant) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 10, 6);
    row->setSpacing(10);
    // The position counts from 0 and the badge from 1, so position 0 shows as 1.
    badge_ = new RankBadge(position + 1, 24, AppColors::sand, this);
    row->addWidget(badge_);
    auto* name = new ElidedLabel(participant.displayName, this);
    name->setFont(AppFonts::font(AppFonts::body, 13,
                                 participant.isCurrentUser ? QFont::Bold : QFont::Medium));
    name->setStyleSheet(QStringLiteral("color: #060D18;"));
    // The stretch gives the name all the spare width and pushes the XP to the right edge.
    row->addWidget(name, 1);
    auto* xp = new QLabel(QStringLiteral("⭐ %1").arg(participant.xp), this);
    xp->setFont(AppFonts::font(AppFonts::mono, 12, QFont::Bold));
    xp->setStyleSheet(QStringLiteral("color: #060D18;"));
    row->addWidget(xp);
}

void MiniLeaderboardRow::paintEvent(QPaintEvent*) {
    // Other rows paint nothing here, and their parent's background shows through.
    if (!participant_.isCurrentUser) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kTrackBeige));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

}  // namespace md
