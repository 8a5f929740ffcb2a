// How a session is configured. An immutable value; copyWith replaces the
// fields given and keeps the rest.
#pragma once
#include <QString>
#include <optional>

#include "features/practice/data/training_enums.h"

namespace md {

struct TrainingSettingsChanges;

struct TrainingSettings {
    TrainingMode mode = TrainingMode::amateur;
    HandScope hand = HandScope::both;
    int measuresPerChunk = 4;  // below 1: automatic chunking
    QString voiceCharacterId = QStringLiteral("maestro");
    bool autoSpeedUp = false;

    // Call as copyWith({.hand = HandScope::left}).
    TrainingSettings copyWith(const TrainingSettingsChanges& changes) const;
    bool operator==(const TrainingSettings&) const = default;
};

struct TrainingSettingsChanges {
    std::optional<TrainingMode> mode = std::nullopt;
    std::optional<HandScope> hand = std::nullopt;
    std::optional<int> measuresPerChunk = std::nullopt;
    std::optional<QString> voiceCharacterId = std::nullopt;
    std::optional<bool> autoSpeedUp = std::nullopt;
};

inline TrainingSettings TrainingSettings::copyWith(const TrainingSettingsChanges& c) const {
    return TrainingSettings{
        c.mode.value_or(mode), c.hand.value_or(hand), c.measuresPerChunk.value_or(measuresPerChunk),
        c.voiceCharacterId.value_or(voiceCharacterId), c.autoSpeedUp.value_or(autoSpeedUp)};
}

}  // namespace md
