// The enumerations of practice. Values are stored and compared by name; the
// text form of a value is the type name, a point and the value name
// ("TrainingPhase.capture").
#pragma once
#include <QString>
#include <array>
#include <optional>

namespace md {

enum class TrainingMode { amateur, performer, maestro };
enum class HandScope { left, right, both };
enum class TrainingPhase {
    idle,
    demo,
    countIn,
    capture,
    feedbackPass,
    feedbackFail,
    reveal,
    complete
};
enum class StepStatus { pending, active, done };
enum class StepMatchKind { correct, wrong, neutral };

template <class E>
struct EnumNames;

template <>
struct EnumNames<TrainingMode> {
    static constexpr const char* type = "TrainingMode";
    static constexpr std::array<const char*, 3> names = {"amateur", "performer", "maestro"};
};
template <>
struct EnumNames<HandScope> {
    static constexpr const char* type = "HandScope";
    static constexpr std::array<const char*, 3> names = {"left", "right", "both"};
};
template <>
struct EnumNames<TrainingPhase> {
    static constexpr const char* type = "TrainingPhase";
    static constexpr std::array<const char*, 8> names = {
        "idle", "demo", "countIn", "capture", "feedbackPass", "feedbackFail", "reveal", "complete"};
};
template <>
struct EnumNames<StepStatus> {
    static constexpr const char* type = "StepStatus";
    static constexpr std::array<const char*, 3> names = {"pending", "active", "done"};
};
template <>
struct EnumNames<StepMatchKind> {
    static constexpr const char* type = "StepMatchKind";
    static constexpr std::array<const char*, 3> names = {"correct", "wrong", "neutral"};
};

template <class E>
QString enumName(E value) {
    return QString::fromLatin1(EnumNames<E>::names.at(size_t(value)));
}

template <class E>
QString enumText(E value) {
    return QString::fromLatin1(EnumNames<E>::type) + QLatin1Char('.') + enumName(value);
}

// The value whose name is `name` exactly, or nothing.
template <class E>
std::optional<E> enumFromName(const QString& name) {
    const auto& names = EnumNames<E>::names;
    for (size_t i = 0; i < names.size(); ++i)
        if (name == QLatin1String(names[i])) return E(i);
    return std::nullopt;
}

// The daily goal: chunks to pass per day.
class GoalTier {
public:
    enum Value { casual, regular, serious };
    constexpr GoalTier(Value value) : value_(value) {}

    constexpr Value value() const { return value_; }
    int dailyChunks() const;
    QString label() const;
    QString name() const;
    QString text() const { return QStringLiteral("GoalTier.") + name(); }

    static std::array<GoalTier, 3> values() { return {casual, regular, serious}; }
    static std::optional<GoalTier> byName(const QString& name);

    constexpr bool operator==(const GoalTier&) const = default;

private:
    Value value_;
};

// The kind of moment a coach line is for.
class VoiceBucket {
public:
    enum Value { great, good, mediocre, fail, retry, wrongNote, streak, goal, complete, greeting };
    constexpr VoiceBucket(Value value) : value_(value) {}

    constexpr Value value() const { return value_; }
    QString name() const;
    // The bucket's key in the voice manifest: the name, "wrong_note" for wrongNote.
    QString key() const;
    QString text() const { return QStringLiteral("VoiceBucket.") + name(); }

    static std::array<VoiceBucket, 10> values() {
        return {great, good, mediocre, fail, retry, wrongNote, streak, goal, complete, greeting};
    }

    constexpr bool operator==(const VoiceBucket&) const = default;

private:
    Value value_;
};

}  // namespace md
