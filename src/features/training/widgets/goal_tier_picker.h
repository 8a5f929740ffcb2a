// The daily-goal sheet: one row per tier (casual, regular, serious) with its
// sections per day; the stored tier is selected. A bottom sheet on windows
// narrower than 720, a dialog on wider ones.
#pragma once
#include <QWidget>
#include <functional>
#include <optional>

#include "core/async.h"
#include "features/practice/data/training_enums.h"
#include "shared/widgets/tappable.h"

namespace md {

class GoalTierRow : public Tappable {
public:
    GoalTierRow(GoalTier tier, bool isSelected, std::function<void()> onTap,
                QWidget* parent = nullptr);
    GoalTier tier() const { return tier_; }
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    GoalTier tier_;
    bool selected_;
};

// The sheet's content; close() receives the chosen tier's name.
QWidget* buildGoalTierSheet(QWidget* parent, GoalTier current,
                            std::function<void(GoalTier)> choose);

// Opens the sheet; the chosen tier, or nothing when it was dismissed.
Task<std::optional<GoalTier>> pickGoalTier(QWidget* context, GoalTier current);

// The screens' goal editing: picks, stores and returns true when a new tier
// was stored (the screen then rebuilds). A failed write is shown in a red
// snack bar and the old tier stays.
Task<bool> editGoalTier(QWidget* context, GoalTier current, std::function<Task<>(GoalTier)> store);

}  // namespace md
