/*
 * Loads the learner's progress from the preferences when constructed and records finished lessons.
 * The state in memory follows the writes: saveProgress works out the new unlock list and the best
 * stars, stores the list, then the node's record, and only afterwards publishes the new state to
 * listeners.
 */
#include "features/academy/providers/academy_progress_notifier.h"

#include "core/errors.h"
#include "core/log.h"
#include "features/academy/data/academy_unlocks.h"
#include "hive/hive_service.h"

namespace md {

namespace {

const QString kComponent = QStringLiteral("Academy");

class StorePreferences final : public AcademyPreferences {
public:
    QVariant read(const QString& key) const override {
        return HiveService::instance().getPrefValue(key);
    }
    Task<> write(QString key, QVariant value) override {
        co_await HiveService::instance().setPref(std::move(key), std::move(value));
    }
};

QVariantMap record(int stars) {
    return {{QStringLiteral("completed"), true}, {QStringLiteral("stars"), stars}};
}

}  // namespace

std::shared_ptr<AcademyPreferences> AcademyPreferences::store() {
    return std::make_shared<StorePreferences>();
}

AcademyProgress::AcademyProgress(std::shared_ptr<AcademyPreferences> prefs)
    : prefs_(std::move(prefs)) {
    setState(loadProgress());
}

AcademyProgressState AcademyProgress::loadProgress() const {
    AcademyProgressState state;
    const QVariant list = prefs_->read(QString::fromLatin1(kUnlockedKey));
    // With nothing stored the state keeps its default list, which holds only "1-1"; a readable
    // list replaces that default altogether, without its duplicates.
    if (list.isValid()) {
        if (list.canConvert<QStringList>()) {
            state.unlocked.clear();
            for (const QString& id : list.toStringList())
                if (!state.unlocked.contains(id)) state.unlocked.append(id);
        } else {
            log::write(kComponent,
                       QStringLiteral("unreadable unlocked nodes, starting from the first lesson"));
        }
    }
    // Nodes are looked up one key at a time, 24 x 4 = 96 reads, so a record under an id outside
    // this grid is not loaded.
    for (int s = 1; s <= kAcademySections; ++s) {
        for (int n = 1; n <= kAcademyNodesPerSection; ++n) {
            const QString id = QStringLiteral("%1-%2").arg(s).arg(n);
            const QVariant stored = prefs_->read(academyNodeKey(id));
            if (!stored.isValid() || stored.isNull()) continue;
            const QVariantMap map = stored.toMap();
            state.progress[id] = {map.value(QStringLiteral("completed")).toBool(),
                                  map.value(QStringLiteral("stars")).toInt()};
        }
    }
    return state;
}

Task<> AcademyProgress::saveProgress(QString nodeId, AcademyCurriculum curriculum, int stars) {
    const NodeProgress before = state().of(nodeId);
    // A replay does not lower the result: 3 stored stars and a new 2 stay 3.
    const int best = std::max(before.stars, stars);
    QStringList unlocked = state().unlocked;
    // Only a first completion opens a node; a replay writes the list back unchanged.
    if (!before.completed) {
        if (const auto next = findNextNode(nodeId, curriculum); next && !unlocked.contains(*next))
            unlocked.append(*next);
    }
    // The list first: a failed record must not keep the next lesson locked.
    co_await prefs_->write(QString::fromLatin1(kUnlockedKey), QVariant(unlocked));
    try {
        co_await prefs_->write(academyNodeKey(nodeId), QVariant(record(best)));
    } catch (const std::exception& e) {
        log::write(kComponent,
                   QStringLiteral("progress of %1 not stored: %2").arg(nodeId, errorText(e)));
        // The list is already stored, so memory shows the opened lesson while the node's own
        // record stays as it was, and the caller still gets the error.
        setState(state().copyWith(state().progress, unlocked));
        throw;
    }
    auto progress = state().progress;
    progress[nodeId] = {true, best};
    setState(state().copyWith(std::move(progress), unlocked));
}

}  // namespace md
