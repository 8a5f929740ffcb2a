/*
 * Keeps practice results in the preference store and answers questions about them, with defaults
 * where a value is absent or of the wrong type. Reads go through readPref and then check the
 * fields of a stored map. Experience points and today's chunks also have a remainder in memory: it
 * holds what a failed write could not store, and later reads and writes add it in. The per-piece
 * writers share one map per piece, so each starts from the stored map and leaves the other entries
 * alone.
 */
#include "features/practice/data/training_store.h"

#include <algorithm>

#include "core/log.h"
#include "hive/hive_service.h"

namespace md {

namespace {

const QString kComponent = QStringLiteral("TrainingStore");

bool isInteger(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}

bool isNumber(const QVariant& v) {
    return isInteger(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

std::optional<int> intField(const QVariantMap& map, const QString& key) {
    const auto it = map.constFind(key);
    if (it == map.cend() || !isInteger(*it)) return std::nullopt;
    return int(it->toLongLong());
}

// A read of the store: the value or nothing; a type mismatch or a failing
// store is logged and read as nothing, since reads never fail.
template <class T>
std::optional<T> readPref(const HiveService& hive, const QString& key) {
    try {
        return hive.getPref<T>(key);
    } catch (const std::exception& e) {
        log::write(kComponent, QStringLiteral("unreadable \"%1\": %2").arg(key, errorText(e)));
        return std::nullopt;
    }
}

// Built outside the coroutines: GCC 12 cannot compile braced lists of
// QStringLiteral inside a coroutine body.
QVariantMap dailyValue(const QString& day, int chunks) {
    return {{QStringLiteral("day"), day}, {QStringLiteral("chunks"), qint64(chunks)}};
}

QVariantMap streakValue(int count, const QString& lastDay, int freezes) {
    return {{QStringLiteral("count"), qint64(count)},
            {QStringLiteral("lastDay"), lastDay},
            {QStringLiteral("freezes"), qint64(freezes)}};
}

// With a goal of 8, 7 chunks set neither flag, 8 set both and 9 set goalReached alone. The flags
// depend on the count only, so passedToday reports justMetGoal for as long as the count stays at
// the goal.
PassedChunk passedOf(int chunks, int goal) {
    PassedChunk passed;
    passed.chunks = chunks;
    passed.goal = goal;
    passed.justMetGoal = chunks == goal;
    passed.goalReached = chunks >= goal;
    return passed;
}

}  // namespace

TrainingStore& TrainingStore::instance() {
    static TrainingStore store(HiveService::instance(), PracticeClock::system());
    return store;
}

TrainingStore::TrainingStore(HiveService& hive, std::shared_ptr<PracticeClock> clock)
    : hive_(hive), clock_(std::move(clock)) {}

int TrainingStore::totalXp() const {
    return int(readPref<qint64>(hive_, QString::fromLatin1(kXpTotalKey)).value_or(0)) + unsavedXp_;
}

Task<> TrainingStore::addXp(int points) {
    // With 100 stored and 5 unsaved, adding 10 writes 115. The remainder is emptied before the
    // write because the total already holds it; if the write throws, 15 goes back, added to
    // whatever another call left there meanwhile.
    const qint64 total = qint64(totalXp()) + points;
    const int carried = unsavedXp_ + points;
    unsavedXp_ = 0;
    try {
        co_await hive_.setPref(QString::fromLatin1(kXpTotalKey), total);
    } catch (...) {
        unsavedXp_ += carried;
        throw;
    }
}

GoalTier TrainingStore::goalTier() const {
    const auto name = readPref<QString>(hive_, QString::fromLatin1(kGoalTierKey));
    return name ? GoalTier::byName(*name).value_or(GoalTier::regular) : GoalTier::regular;
}

Task<> TrainingStore::setGoalTier(GoalTier tier) {
    co_await hive_.setPref(QString::fromLatin1(kGoalTierKey), tier.name());
}

// The zero padding matters: keys are compared as plain text, and computeStreak parses them back
// with a fixed-width format.
QString TrainingStore::dayKey(const QDate& date) {
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

int TrainingStore::chunksToday(std::optional<QDate> date) const {
    const auto daily = readPref<QVariantMap>(hive_, QString::fromLatin1(kDailyKey));
    const QDate day = date.value_or(clock_->now().date());
    const int unsaved = unsavedDay_ == dayKey(day) ? unsavedChunks_ : 0;
    if (!daily) return unsaved;
    // A count stored on another day reads as none, which is how each new day starts from zero
    // without a reset being written.
    const QVariant stored = daily->value(QStringLiteral("day"));
    if (stored.typeId() != QMetaType::QString || stored.toString() != dayKey(day)) return unsaved;
    return intField(*daily, QStringLiteral("chunks")).value_or(0) + unsaved;
}

Task<PassedChunk> TrainingStore::registerChunkPassed() {
    const QDateTime now = clock_->now();
    const QString day = dayKey(now.date());
    // Another day's unsaved count no longer counts for anything.
    if (unsavedDay_ != day) unsavedChunks_ = 0;
    unsavedDay_ = day;
    // With 3 stored today and 1 unsaved, this chunk makes n 5 and carried 2. If the write fails, 2
    // goes back as unsaved, and the next read still gives 3 + 2 = 5.
    const int n = chunksToday(now.date()) + 1;
    const int carried = unsavedChunks_ + 1;
    unsavedChunks_ = 0;
    try {
        co_await hive_.setPref(QString::fromLatin1(kDailyKey), dailyValue(day, n));
    } catch (...) {
        // The wait may run past midnight: if a later call has moved unsavedDay_ on, this day's
        // chunks must not be added to the new day.
        if (unsavedDay_ == day) unsavedChunks_ += carried;
        throw;
    }
    co_return passedOf(n, goalTier().dailyChunks());
}

PassedChunk TrainingStore::passedToday() const {
    return passedOf(chunksToday(), goalTier().dailyChunks());
}

StreakRecord TrainingStore::streak() const {
    const auto map = readPref<QVariantMap>(hive_, QString::fromLatin1(kStreakKey));
    if (!map) return {};
    StreakRecord r;
    const QVariant count = map->value(QStringLiteral("count"));
    const QVariant freezes = map->value(QStringLiteral("freezes"));
    const QVariant lastDay = map->value(QStringLiteral("lastDay"));
    // A field of another type makes the whole record unreadable.
    if ((count.isValid() && !isInteger(count)) || (freezes.isValid() && !isInteger(freezes)) ||
        (lastDay.isValid() && lastDay.typeId() != QMetaType::QString)) {
        log::write(kComponent, QStringLiteral("unreadable \"training_streak\"; read as no streak"));
        return {};
    }
    // An absent field is no error: the numbers read as 0, and a missing lastDay makes
    // computeStreak begin a new streak.
    r.count = count.isValid() ? int(count.toLongLong()) : 0;
    r.freezes = freezes.isValid() ? int(freezes.toLongLong()) : 0;
    if (lastDay.isValid()) r.lastDay = lastDay.toString();
    return r;
}

// A streak goes on if the last practice day was yesterday, or if there is a freeze for each day
// missed. Last practised on Monday and back on Thursday, the gap is 3 and two days were missed: 2
// freezes continue the streak and are spent, while 1 is too few, so the count restarts at 1 and
// that freeze is kept.
StreakStep TrainingStore::computeStreak(int count, int freezes, std::optional<QString> lastDay,
                                        const QDateTime& now) {
    const QDate today = now.date();
    if (lastDay && *lastDay == dayKey(today)) return {count, false, freezes, 0};
    const QDate last =
        lastDay ? QDate::fromString(*lastDay, QStringLiteral("yyyy-MM-dd")) : QDate();
    // No last day, or text that does not parse as a date, starts a new streak.
    if (!last.isValid()) return {1, true, freezes, 0};
    const qint64 gap = last.daysTo(today);
    if (gap == 1) return {count + 1, true, freezes, 0};
    if (gap > 1 && freezes >= gap - 1) {
        const int used = int(gap - 1);
        return {count + 1, true, freezes - used, used};
    }
    return {1, true, freezes, 0};
}

Task<StreakStep> TrainingStore::registerPracticeDay() {
    const QDateTime now = clock_->now();
    const StreakRecord stored = streak();
    StreakStep r = computeStreak(stored.count, stored.freezes, stored.lastDay, now);
    if (!r.extended) co_return r;
    int freezes = r.freezes;
    // Each seventh day earns a freeze, after those used have been taken off, and at most 2 are
    // held. Going from 6 days to 7, 1 freeze becomes 2, and 2 stay 2.
    if (r.count >= 1 && r.count % 7 == 0) ++freezes;
    r.freezes = std::clamp(freezes, 0, 2);
    co_await hive_.setPref(QString::fromLatin1(kStreakKey),
                           streakValue(r.count, dayKey(now.date()), r.freezes));
    co_return r;
}

QString TrainingStore::_pieceKey(const QString& pieceId) {
    return QString::fromLatin1(kProgressPrefix) + pieceId;
}

QVariantMap TrainingStore::getPieceProgress(const QString& pieceId) const {
    return readPref<QVariantMap>(hive_, _pieceKey(pieceId)).value_or(QVariantMap{});
}

Task<> TrainingStore::savePieceProgress(QString pieceId, std::map<int, int> starsByChunk,
                                        int resumeChunk, TrainingSettings settings,
                                        std::optional<bool> completed) {
    QVariantMap p = getPieceProgress(pieceId);
    QVariantMap best;
    const QVariantMap stored = p.value(QStringLiteral("stars")).toMap();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (isInteger(*it)) best.insert(it.key(), it->toLongLong());
    // With 2 stars stored for a chunk, 3 replace them and 1 is ignored; chunks absent from
    // starsByChunk keep theirs.
    for (const auto& [chunk, stars] : starsByChunk) {
        const QString key = QString::number(chunk);
        if (!best.contains(key) || best.value(key).toLongLong() < stars)
            best.insert(key, qint64(stars));
    }
    const QVariant storedCompleted = p.value(QStringLiteral("completed"));
    const bool wasCompleted =
        storedCompleted.typeId() == QMetaType::Bool && storedCompleted.toBool();

    p.insert(QStringLiteral("resumeChunk"), qint64(resumeChunk));
    p.insert(QStringLiteral("stars"), best);
    p.insert(QStringLiteral("mode"), enumName(settings.mode));
    p.insert(QStringLiteral("hand"), enumName(settings.hand));
    p.insert(QStringLiteral("measuresPerChunk"), qint64(settings.measuresPerChunk));
    p.insert(QStringLiteral("autoSpeedUp"), settings.autoSpeedUp);
    p.insert(QStringLiteral("completed"), completed.value_or(wasCompleted));
    // This entry is what hasPracticed looks for; saveSettings and savePracticeTempo do not write
    // it, so choosing settings alone does not mark a piece as practised.
    p.insert(QStringLiteral("lastPracticed"), clock_->now().toMSecsSinceEpoch());
    co_await hive_.setPref(_pieceKey(pieceId), p);
}

int TrainingStore::getResumeChunk(const QString& pieceId) const {
    return intField(getPieceProgress(pieceId), QStringLiteral("resumeChunk")).value_or(0);
}

bool TrainingStore::hasPracticed(const QString& pieceId) const {
    return getPieceProgress(pieceId).contains(QStringLiteral("lastPracticed"));
}

// Each field falls back on its own, so one unusable entry does not cost the others: a mode that
// matches no name gives amateur while the stored hand still counts. The per-piece writers do not
// store the coach, so voiceCharacterId is a fixed value here.
TrainingSettings TrainingStore::getSavedSettings(const QString& pieceId) const {
    const QVariantMap p = getPieceProgress(pieceId);
    TrainingSettings s;
    s.mode = enumFromName<TrainingMode>(p.value(QStringLiteral("mode")).toString())
                 .value_or(TrainingMode::amateur);
    s.hand = enumFromName<HandScope>(p.value(QStringLiteral("hand")).toString())
                 .value_or(HandScope::both);
    s.measuresPerChunk = intField(p, QStringLiteral("measuresPerChunk")).value_or(4);
    const QVariant speedUp = p.value(QStringLiteral("autoSpeedUp"));
    s.autoSpeedUp = speedUp.typeId() == QMetaType::Bool && speedUp.toBool();
    s.voiceCharacterId = QStringLiteral("maestro");
    return s;
}

Task<> TrainingStore::saveSettings(QString pieceId, TrainingSettings settings) {
    QVariantMap p = getPieceProgress(pieceId);
    p.insert(QStringLiteral("mode"), enumName(settings.mode));
    p.insert(QStringLiteral("hand"), enumName(settings.hand));
    p.insert(QStringLiteral("measuresPerChunk"), qint64(settings.measuresPerChunk));
    p.insert(QStringLiteral("autoSpeedUp"), settings.autoSpeedUp);
    co_await hive_.setPref(_pieceKey(pieceId), p);
}

double TrainingStore::getPracticeTempo(const QString& pieceId, double fallback) const {
    const QVariant v = getPieceProgress(pieceId).value(QStringLiteral("practiceTempo"));
    // A stored 0.3 reads as 0.5 and 1.4 as 1.0; zero, negatives and non-numbers give the fallback,
    // which is returned without clamping.
    if (!isNumber(v) || v.toDouble() <= 0) return fallback;
    return std::clamp(v.toDouble(), 0.5, 1.0);
}

Task<> TrainingStore::savePracticeTempo(QString pieceId, double tempo) {
    QVariantMap p = getPieceProgress(pieceId);
    p.insert(QStringLiteral("practiceTempo"), std::clamp(tempo, 0.5, 1.0));
    co_await hive_.setPref(_pieceKey(pieceId), p);
}

}  // namespace md
