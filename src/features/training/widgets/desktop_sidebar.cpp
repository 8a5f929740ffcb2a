/*
 * Fills the practice sidebar with three cards: progress, daily goal and league board. rebuild()
 * discards the whole card stack and makes a new one from freshly read stats and the rows held in
 * board_, so nothing is updated in place and the label pointers refer to the latest stack. The
 * constructor builds once without rows, then loadBoard() fetches them in the background and
 * rebuilds. The text accessors read back what the labels currently show.
 */
#include "features/training/widgets/desktop_sidebar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/log.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/practice/data/league_info.h"
#include "features/training/data/league_board_rules.h"
#include "features/training/widgets/card_painting.h"
#include "features/training/widgets/goal_progress_bar.h"
#include "features/training/widgets/league_shield.h"
#include "features/training/widgets/mini_leaderboard_row.h"
#include "shared/widgets/outside_text.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/tappable.h"

namespace md {

namespace {

constexpr QRgb kVioletXp = 0xFFB4A6FF;

// All cards share this tappable class, but a card reacts only once it is given an onTap. The plain
// arrow cursor keeps the others from looking clickable; rebuild() gives the goal card the pointing
// hand.
class SidebarCard : public Tappable {
public:
    explicit SidebarCard(QWidget* parent) : Tappable(parent) { setCursor(Qt::ArrowCursor); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintBeigeCard(p, rect(), 18);
    }
};

QLabel* text(const QString& value, const QFont& font, const QString& style, QWidget* parent) {
    auto* l = new QLabel(parent);
    setOutsideText(l, value);
    l->setFont(font);
    l->setStyleSheet(style);
    return l;
}

QString css(QRgb color) {
    // The colour's name comes out as #rrggbb without alpha, so 0xFFB4A6FF becomes "color:
    // #b4a6ff;".
    return QStringLiteral("color: %1;").arg(QColor::fromRgba(color).name());
}

// Emoji and value in large bold type of the item's colour over a grey label.
QWidget* statItem(const QString& emoji, const QString& value, const QString& label, QRgb color,
                  QLabel** valueOut, QLabel** labelOut, QWidget* parent) {
    auto* item = new QWidget(parent);
    auto* box = new QVBoxLayout(item);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    *valueOut = text(emoji + QLatin1Char(' ') + value,
                     AppFonts::font(AppFonts::display, 24, QFont::Bold), css(color), item);
    *labelOut = text(label, AppFonts::font(AppFonts::body, 11, QFont::DemiBold),
                     css(AppColors::slate), item);
    // Both labels are also handed back to the caller, which keeps those it later needs to read.
    box->addWidget(*valueOut, 0, Qt::AlignHCenter);
    box->addWidget(*labelOut, 0, Qt::AlignHCenter);
    return item;
}

}  // namespace

DesktopSidebar::DesktopSidebar(DesktopSidebarDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("DesktopSidebar"));
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Lets the holder follow the scroll area's width, so the cards fill the sidebar and only
    // overflow in height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Created without a parent because setWidget below makes the scroll area its owner.
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("SidebarColumn"));
    // The rule names the holder's id, so the transparent background applies to it alone and is not
    // passed on to the cards inside.
    holder->setStyleSheet(QStringLiteral("#SidebarColumn { background: transparent; }"));
    column_ = new QVBoxLayout(holder);
    column_->setContentsMargins(16, 16, 16, 16);
    scroll->setWidget(holder);
    outer->addWidget(scroll);
    // Comes before the fetch so that the cards are there at once, with a spinner in place of the
    // board. It needs column_, which is why the layout is set up first.
    rebuild();
    fireAndForget(loadBoard(), "PracticeSidebar");
}

Task<> DesktopSidebar::loadBoard() {
    // The sidebar can be destroyed while the rows are being fetched, so after the wait only this
    // tracked pointer may be used.
    QPointer<DesktopSidebar> self(this);
    std::vector<LeaderboardParticipant> rows;
    try {
        // Without a fetcher the rows stay empty, and the board shows its invitation to practise
        // instead of a spinner that would never stop.
        if (deps_.fetchLeaderboard) {
            auto fetch = deps_.fetchLeaderboard();
            rows = co_await std::move(fetch);
        }
    } catch (const std::exception& e) {
        // A failed fetch is only logged; the user sees the same message as for an empty board.
        log::write(QStringLiteral("PracticeSidebar"),
                   QStringLiteral("leaderboard unavailable: ") + errorText(e));
    }
    if (!self) co_return;
    // Giving board_ a value, even an empty list, is what marks loading as finished for
    // buildBoard().
    self->board_ = std::move(rows);
    self->rebuild();
}

// The content and the optional action may come without a parent; they are moved into the card,
// which then owns them. The card is a child of body_, so that must be set before this is called,
// and the caller still has to add the card to a layout.
QWidget* DesktopSidebar::buildCard(QWidget* content, const QString& title, QWidget* action) {
    auto* card = new SidebarCard(body_);
    auto* box = new QVBoxLayout(card);
    // The bottom margin is 14 + 3 = 17, as the card's shadow takes the lowest 3 pixels of the
    // widget.
    box->setContentsMargins(16, 14, 16, 14 + kCardShadow);
    box->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(
        text(title, AppFonts::font(AppFonts::display, 16, QFont::Bold), css(AppColors::ink), card),
        1);
    if (action) {
        action->setParent(card);
        header->addWidget(action);
    }
    box->addLayout(header);
    content->setParent(card);
    box->addWidget(content);
    return card;
}

void DesktopSidebar::rebuild() {
    if (body_) {
        column_->removeWidget(body_);
        // Taking the old stack out of the layout does not hide it, and deletion waits for the
        // event loop. Hidden now, it cannot show beneath the new one, and a tap on one of its
        // cards may lead to this rebuild without destroying the card inside its own handler.
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(column_->parentWidget());
    auto* cards = new QVBoxLayout(body_);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);
    // Position 0 keeps the cards above the stretch, which stays in the column across rebuilds.
    column_->insertWidget(0, body_);
    // True only on the first build. Later the stretch is still there, so the count is 2 and no
    // second one is added.
    if (column_->count() == 1) column_->addStretch(1);

    // Read anew on each rebuild; without a reader the cards show default stats.
    const PracticeStats stats = deps_.readStats ? deps_.readStats() : PracticeStats{};
    const int goal = stats.goalTier.dailyChunks();
    const double progress = dailyProgress(stats.chunksToday, goal);
    // The league follows from the total XP alone, so its shield and name are right even before the
    // board's rows arrive.
    const LeagueInfo league = sidebarLeagueForXp(stats.totalXp);

    auto* mine = new QWidget;
    auto* mineRow = new QHBoxLayout(mine);
    mineRow->setContentsMargins(0, 0, 0, 0);
    // Two freezes give "Streak (🧊2)"; with none the label is "Day Streak".
    const QString streakText = stats.streak.freezes >= 1
                                   ? QStringLiteral("Streak (🧊%1)").arg(stats.streak.freezes)
                                   : QStringLiteral("Day Streak");
    mineRow->addWidget(statItem(QStringLiteral("🔥"), QString::number(stats.streak.count),
                                streakText, AppColors::gold, &streakValue_, &streakLabel_, mine),
                       1);
    // Receives the label that statItem must hand back; it is not kept, because this caption is
    // fixed.
    QLabel* xpLabel = nullptr;
    mineRow->addWidget(statItem(QStringLiteral("⭐"), QString::number(stats.totalXp),
                                QStringLiteral("Total XP"), kVioletXp, &xpValue_, &xpLabel, mine),
                       1);
    cards->addWidget(buildCard(mine, QStringLiteral("My Progress")));

    auto* daily = new QWidget;
    auto* dailyBox = new QVBoxLayout(daily);
    dailyBox->setContentsMargins(0, 0, 0, 0);
    dailyBox->setSpacing(10);
    auto* dailyRow = new QHBoxLayout;
    // With 3 of 5 sections done this reads "🎯 3 / 5 sections". The percentage beside it is made
    // from the same two numbers, and its colour and the bar from the progress they give.
    goalLine_ =
        text(QStringLiteral("🎯 %1 / %2 sections").arg(stats.chunksToday).arg(goal),
             AppFonts::font(AppFonts::body, 14, QFont::DemiBold), css(AppColors::ink), daily);
    dailyRow->addWidget(goalLine_, 1);
    percent_ =
        text(dailyPercentText(stats.chunksToday, goal),
             AppFonts::font(AppFonts::mono, 14, QFont::Bold), css(progressColor(progress)), daily);
    dailyRow->addWidget(percent_);
    dailyBox->addLayout(dailyRow);
    bar_ = new GoalProgressBar(progress, 10, daily);
    dailyBox->addWidget(bar_);
    // Has no tap handler of its own: it is a hint in the header, while the whole card takes the
    // tap.
    auto* edit = text(QStringLiteral("EDIT"), AppFonts::font(AppFonts::body, 11, QFont::Bold),
                      css(AppColors::gold), nullptr);
    // The cast holds because buildCard creates every card as a SidebarCard, although it returns a
    // plain QWidget.
    auto* goalCard =
        static_cast<SidebarCard*>(buildCard(daily, QStringLiteral("Daily Goal"), edit));
    goalCard->setCursor(Qt::PointingHandCursor);
    goalCard->onTap = [this] {
        // Looked up at the time of the tap, and a sidebar without an edit action simply ignores
        // it.
        if (deps_.onEditGoal) deps_.onEditGoal();
    };
    goalCard_ = goalCard;
    cards->addWidget(goalCard);

    auto* boardArea = new QWidget;
    auto* boardBox = new QVBoxLayout(boardArea);
    boardBox->setContentsMargins(0, 0, 0, 0);
    boardBox->setSpacing(10);
    auto* leagueRow = new QHBoxLayout;
    leagueRow->setSpacing(12);
    shield_ = new LeagueShield(league.name, QColor::fromRgba(league.color), boardArea);
    leagueRow->addWidget(shield_, 0, Qt::AlignTop);
    leagueDescription_ = text(league.description, AppFonts::font(AppFonts::body, 12),
                              css(AppColors::slate), boardArea);
    leagueDescription_->setWordWrap(true);
    leagueRow->addWidget(leagueDescription_, 1);
    boardBox->addLayout(leagueRow);
    auto* divider = new QFrame(boardArea);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #DDD3BA;"));
    boardBox->addWidget(divider);
    boardBox->addWidget(buildBoard());
    leagueAction_ =
        text(league.name + QStringLiteral(" League"),
             AppFonts::font(AppFonts::body, 12, QFont::Bold), css(league.color), nullptr);
    cards->addWidget(buildCard(boardArea, QStringLiteral("Weekly Leaderboard"), leagueAction_));
}

// Shows one of three states: no value in board_ means still loading, an empty list means nobody to
// show, and otherwise the first rows are listed.
QWidget* DesktopSidebar::buildBoard() {
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("MiniBoard"));
    auto* box = new QVBoxLayout(area);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    // The previous label belonged to the discarded stack. Without this reset boardMessage() could
    // read a deleted label when the new board has no message.
    boardMessage_ = nullptr;
    if (!board_) {
        box->addWidget(new Spinner(20, QColor::fromRgba(AppColors::navy), area), 0,
                       Qt::AlignHCenter);
        return area;
    }
    if (board_->empty()) {
        boardMessage_ = text(QStringLiteral("Practice a piece to join the leaderboard!"),
                             AppFonts::font(AppFonts::body, 12), css(AppColors::slate), area);
        boardMessage_->setAlignment(Qt::AlignCenter);
        boardMessage_->setWordWrap(true);
        box->addWidget(boardMessage_);
        return area;
    }
    // Twelve participants give five rows and three give three. The order is taken as fetched, and
    // each row receives its position counted from 0.
    const int shown = std::min<int>(5, int(board_->size()));
    for (int i = 0; i < shown; ++i)
        box->addWidget(new MiniLeaderboardRow((*board_)[size_t(i)], i, area));
    return area;
}

// These accessors can rely on their labels because the constructor has already run rebuild(); only
// the board's message can be absent, and it then reads as an empty string.
QString DesktopSidebar::streakValue() const {
    return streakValue_->text();
}
QString DesktopSidebar::streakLabel() const {
    return streakLabel_->text();
}
QString DesktopSidebar::xpValue() const {
    return xpValue_->text();
}
QString DesktopSidebar::goalLine() const {
    return goalLine_->text();
}
QString DesktopSidebar::percentText() const {
    return percent_->text();
}
QString DesktopSidebar::leagueAction() const {
    return leagueAction_->text();
}
QString DesktopSidebar::leagueDescription() const {
    return leagueDescription_->text();
}
QString DesktopSidebar::boardMessage() const {
    return boardMessage_ ? boardMessage_->text() : QString();
}

// Searches the current body_ only, so rows of an older stack still waiting for deletion are not
// returned.
QList<MiniLeaderboardRow*> DesktopSidebar::boardRows() const {
    QList<MiniLeaderboardRow*> out;
    // The row class has no meta-object of its own, so findChildren cannot tell it apart.
    for (auto* child : body_->findChildren<QWidget*>())
        if (auto* row = dynamic_cast<MiniLeaderboardRow*>(child)) out.append(row);
    return out;
}

// Triggers the goal card from code, through the same Tappable that carries its onTap. The cast
// relies on goalCard_ pointing to a SidebarCard, as rebuild() sets it.
void DesktopSidebar::tapDailyGoal() {
    static_cast<Tappable*>(goalCard_)->tap();
}

}  // namespace md
