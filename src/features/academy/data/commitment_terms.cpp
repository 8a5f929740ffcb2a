/*
 * Supplies the values behind the commitment dialog: the preset list, the stepping of custom
 * values, the terms a choice stands for, and the texts for coins and failures. Everything is
 * computed from the arguments and one constant table, so no call depends on an earlier one.
 */
#include "features/academy/data/commitment_terms.h"

#include <algorithm>

namespace md::commitment {

QJsonObject Terms::toJson() const {
    return {{QStringLiteral("durationDays"), durationDays},
            {QStringLiteral("targetGoalChunks"), targetGoalChunks},
            {QStringLiteral("stakedCoins"), stakedCoins}};
}

// The terms are filled by position as coins, chunks per day and days. The fourth entry keeps the
// struct's defaults, which termsFor does not return for "custom".
const std::vector<Preset>& presets() {
    static const std::vector<Preset> all = {
        {QStringLiteral("casual"),
         QStringLiteral("Casual Commitment"),
         QStringLiteral("Practice 1 chunk per day for 7 days"),
         {10, 1, 7}},
        {QStringLiteral("regular"),
         QStringLiteral("Regular Commitment"),
         QStringLiteral("Practice 3 chunks per day for 7 days"),
         {50, 3, 7}},
        {QStringLiteral("serious"),
         QStringLiteral("Serious Practice"),
         QStringLiteral("Practice 5 chunks per day for 7 days"),
         {100, 5, 7}},
        {QStringLiteral("custom"),
         QStringLiteral("Custom Commitment"),
         QStringLiteral("Define your own staking rules"),
         {}},
    };
    return all;
}

// The clamp comes after the step: 500 coins stepped up give 510, cut back to 500.
int stepped(int value, Bounds bounds, int direction) {
    return std::clamp(value + direction * bounds.step, bounds.min, bounds.max);
}

Terms termsFor(const QString& presetId, const Custom& custom) {
    if (presetId == QStringLiteral("custom"))
        return {custom.stake, custom.dailyGoal, custom.durationDays};
    for (const Preset& p : presets())
        if (p.id == presetId) return p.terms;
    // Index 1 is "regular", so reordering the presets changes this fallback.
    return presets().at(1).terms;
}

QString coinsShown(const QString& presetId, const QString& selected, const Custom& custom) {
    if (presetId == QStringLiteral("custom"))
        return selected == presetId ? QString::number(custom.stake) : QStringLiteral("?");
    return QString::number(termsFor(presetId, custom).stakedCoins);
}

QString failureText(const QString& error) {
    QString text = error;
    text.remove(QStringLiteral("Exception:"));
    return text.trimmed();
}

}  // namespace md::commitment
