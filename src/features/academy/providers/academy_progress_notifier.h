// What the learner has achieved in the academy, kept in the preferences:
// the unlocked nodes (in the order they opened) and each finished node's
// best stars. Changed only by saveProgress, which writes the unlock list
// before the node's record so progress cannot lock itself out.
#pragma once
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>

#include "core/async.h"
#include "core/notifier.h"
#include "features/practice/data/academy_links.h"

namespace md {

struct NodeProgress {
    bool completed = false;
    int stars = 0;
    bool operator==(const NodeProgress&) const = default;
};

struct AcademyProgressState {
    QStringList unlocked{QStringLiteral("1-1")};  // a set in insertion order
    std::map<QString, NodeProgress> progress;
    bool operator==(const AcademyProgressState&) const = default;

    AcademyProgressState copyWith(std::map<QString, NodeProgress> nextProgress,
                                  QStringList nextUnlocked) const {
        return {std::move(nextUnlocked), std::move(nextProgress)};
    }
    NodeProgress of(const QString& nodeId) const {
        const auto it = progress.find(nodeId);
        return it == progress.end() ? NodeProgress{} : it->second;
    }
};

// The preferences as the academy uses them; the store in the app.
class AcademyPreferences {
public:
    virtual ~AcademyPreferences() = default;
    // An invalid value when nothing is stored.
    virtual QVariant read(const QString& key) const = 0;
    virtual Task<> write(QString key, QVariant value) = 0;

    static std::shared_ptr<AcademyPreferences> store();
};

class AcademyProgress final : public Notifier<AcademyProgressState>,
                              public AcademyProgressNotifier {
public:
    static constexpr const char* kUnlockedKey = "academy_unlocked_nodes";

    // Reads the stored progress at once.
    explicit AcademyProgress(std::shared_ptr<AcademyPreferences> prefs);

    // Records a finished lesson; a failed write reaches the caller.
    Task<> saveProgress(QString nodeId, AcademyCurriculum curriculum, int stars) override;

private:
    AcademyProgressState loadProgress() const;

    std::shared_ptr<AcademyPreferences> prefs_;
};

}  // namespace md
