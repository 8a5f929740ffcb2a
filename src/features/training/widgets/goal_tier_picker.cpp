/*
 * Runs the choice of a daily goal from the sheet to the store. editGoalTier awaits pickGoalTier,
 * which shows the rows made by buildGoalTierSheet; a tap on a row closes the sheet with the tier's
 * name, and that name is turned back into a tier. The chosen tier then goes to the caller's store
 * function, whose failure is logged and shown. The screen may be destroyed while either wait is
 * running, so it is watched through a QPointer.
 */
#include "features/training/widgets/goal_tier_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/log.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "shared/utils/adaptive_sheet.h"
#include "shared/widgets/snack_bar.h"

namespace md {

namespace {
constexpr QRgb kDarkGold = 0xFFD4A532;
// Both the painting and the layout's bottom margin use this depth, which keeps the text centred on
// the raised face and not on the face plus its shadow.
constexpr int kShadow = 3;
}  // namespace

GoalTierRow::GoalTierRow(GoalTier tier, bool isSelected, std::function<void()> tapped,
                         QWidget* parent)
    : Tappable(parent), tier_(tier), selected_(isSelected) {
    onTap = std::move(tapped);
    setObjectName(QStringLiteral("GoalTierRow"));
    setMinimumHeight(60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 18, kShadow);
    auto* label = new QLabel(tier.label(), this);
    label->setFont(AppFonts::font(AppFonts::body, 16, QFont::Bold));
    label->setStyleSheet(QStringLiteral("color: #060D18;"));
    row->addWidget(label, 1);
    auto* goal = new QLabel(QStringLiteral("%1 sections/day").arg(tier.dailyChunks()), this);
    goal->setFont(AppFonts::font(AppFonts::body, 13, QFont::DemiBold));
    goal->setStyleSheet(isSelected ? QStringLiteral("color: #060D18;")
                                   : QStringLiteral("color: #5C6470;"));
    row->addWidget(goal);
    if (isSelected) {
        auto* check = new QLabel(QStringLiteral("✔"), this);
        check->setObjectName(QStringLiteral("GoalTierCheck"));
        check->setAlignment(Qt::AlignCenter);
        check->setFixedSize(22, 22);
        check->setStyleSheet(
            QStringLiteral("color: #F3C969; background: #060D18; border-radius: 11px;"
                           " font-size: 12px;"));
        row->addSpacing(10);
        row->addWidget(check);
    }
}

void GoalTierRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The face gives up the shadow's height at the bottom so that both fit in the widget: in a row
    // 60 high the face spans 1 to 56 and the shadow, moved down by 3, spans 4 to 59.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1 - kShadow);
    const QColor edge = QColor::fromRgba(selected_ ? kDarkGold : AppColors::sand);
    p.setPen(Qt::NoPen);
    p.setBrush(edge);
    // The shadow is drawn first and the face covers all but its lower edge. Both use the edge
    // colour, so the border and the shadow look like one piece.
    p.drawRoundedRect(box.translated(0, kShadow), 16, 16);
    p.setPen(QPen(edge, selected_ ? 2 : 1));
    p.setBrush(QColor::fromRgba(selected_ ? AppColors::gold : AppColors::paper));
    p.drawRoundedRect(box, 16, 16);
}

QWidget* buildGoalTierSheet(QWidget* parent, GoalTier current,
                            std::function<void(GoalTier)> choose) {
    auto* sheet = new QWidget(parent);
    sheet->setObjectName(QStringLiteral("GoalTierSheet"));
    auto* box = new QVBoxLayout(sheet);
    box->setContentsMargins(24, 12, 24, 24);
    box->setSpacing(10);
    auto* handle = new QWidget(sheet);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: #DDD3BA; border-radius: 2px;"));
    box->addWidget(handle, 0, Qt::AlignHCenter);
    box->addSpacing(6);
    auto* title = new QLabel(QStringLiteral("Daily goal"), sheet);
    title->setFont(AppFonts::font(AppFonts::display, 22, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: #060D18;"));
    box->addWidget(title);
    auto* line = new QLabel(QStringLiteral("Sections to pass per day to keep your streak."), sheet);
    line->setWordWrap(true);
    line->setFont(AppFonts::font(AppFonts::body, 14));
    line->setStyleSheet(QStringLiteral("color: #5C6470;"));
    box->addWidget(line);
    box->addSpacing(6);
    // Each row's lambda copies choose and tier, because a tap comes long after this loop and this
    // call have ended.
    for (GoalTier tier : GoalTier::values())
        box->addWidget(new GoalTierRow(
            tier, tier == current, [choose, tier] { choose(tier); }, sheet));
    return sheet;
}

Task<std::optional<GoalTier>> pickGoalTier(QWidget* context, GoalTier current) {
    SheetOptions options;
    options.background = QColor::fromRgba(AppColors::paper);
    options.shape = SheetShape{28, 28, 0, 0};
    SheetBuilder builder = [current](QWidget* parent, SheetClose close) {
        return buildGoalTierSheet(parent, current, [close](GoalTier tier) { close(tier.name()); });
    };
    // The sheet hands back a QVariant, so the tier travels as its name. An invalid variant means
    // that the sheet closed without a choice.
    const QVariant chosen = co_await showAdaptiveBottomSheet(context, builder, options);
    if (!chosen.isValid()) co_return std::nullopt;
    co_return GoalTier::byName(chosen.toString());
}

// Returns false when nothing was chosen, when the write failed, or when the screen is gone.
// Choosing the tier that is already current is not treated specially: it is stored again and
// counts as a success.
Task<bool> editGoalTier(QWidget* context, GoalTier current, std::function<Task<>(GoalTier)> store) {
    QPointer<QWidget> screen(context);
    const std::optional<GoalTier> chosen = co_await pickGoalTier(context, current);
    if (!chosen) co_return false;
    try {
        // The call and the await both stand inside the try, so an exception is caught whether
        // store throws at once or its task fails later.
        auto write = store(*chosen);
        co_await std::move(write);
    } catch (const std::exception& e) {
        log::write(QStringLiteral("PracticeStats"),
                   QStringLiteral("goal tier not stored: ") + errorText(e));
        // The log entry is written in either case, but the snack bar needs a living widget to
        // appear on.
        if (screen)
            SnackBar::show(screen, QStringLiteral("Could not save the daily goal: ") + errorText(e),
                           SnackKind::failure);
        co_return false;
    }
    // The tier is stored by now. A screen destroyed during the write still gives false, so the
    // caller does not go on to rebuild it.
    co_return bool(screen);
}

}  // namespace md
