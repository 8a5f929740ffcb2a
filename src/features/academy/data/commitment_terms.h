// The wagers the commitment dialog offers: three fixed presets and a custom
// one whose values the user steps within fixed bounds.
#pragma once
#include <QJsonObject>
#include <QString>
#include <vector>

namespace md::commitment {

struct Terms {
    int stakedCoins = 50;
    int targetGoalChunks = 3;
    int durationDays = 7;
    bool operator==(const Terms&) const = default;
    QJsonObject toJson() const;  // the three integers the back end takes
};

struct Preset {
    QString id;
    QString title;
    QString description;
    Terms terms;  // unused for "custom"
};

// "casual", "regular", "serious", "custom", in the order they are shown.
const std::vector<Preset>& presets();

struct Custom {
    int durationDays = 7;  // 1..30
    int dailyGoal = 3;     // 1..20
    int stake = 50;        // 10..500 in steps of 10
    bool operator==(const Custom&) const = default;
};

struct Bounds {
    int min;
    int max;
    int step;
};
inline constexpr Bounds kDuration{1, 30, 1};
inline constexpr Bounds kDailyGoal{1, 20, 1};
inline constexpr Bounds kStake{10, 500, 10};

// One step up or down, kept within the bounds.
int stepped(int value, Bounds bounds, int direction);

// The terms of a preset id; an unknown id is read as "regular".
Terms termsFor(const QString& presetId, const Custom& custom);
// The coins a card's chip shows: the custom stake only while "custom" is
// the selected preset, "?" otherwise.
QString coinsShown(const QString& presetId, const QString& selected, const Custom& custom);
// A failure's text with every "Exception:" removed, trimmed.
QString failureText(const QString& error);

}  // namespace md::commitment
