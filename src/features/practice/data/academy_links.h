// What a practice session needs of the academy: the loaded curriculum (to
// title a lesson, pick its hand and find the next one) and the recording of
// a finished lesson. The academy installs its own provider and notifier;
// until then the curriculum reads as not loaded and nothing is recorded.
#pragma once
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/async.h"
#include "core/errors.h"

namespace md {

// A curriculum answer that does not have the expected shape.
class AcademyFormatError : public AppError {
public:
    using AppError::AppError;
};

struct AcademyNode {
    QString id;  // section, "-", lesson: "3-2"
    QString title;
    QString description;
    QString theoryText;
    QString gcsPath;                        // storage path of the lesson's score
    QString hand = QStringLiteral("both");  // "left", "right", anything else both
    bool isShortcut = false;
    bool operator==(const AcademyNode&) const = default;
    // Throws AcademyFormatError on a value of the wrong JSON type.
    static AcademyNode fromJson(const QJsonObject& json);
};

struct AcademySection {
    int index = 1;
    QString title;
    QString description;
    std::vector<AcademyNode> nodes;
    bool operator==(const AcademySection&) const = default;
    static AcademySection fromJson(const QJsonObject& json);
};

struct AcademyCurriculum {
    std::vector<AcademySection> sections;
    bool operator==(const AcademyCurriculum&) const = default;
    static AcademyCurriculum fromJson(const QJsonObject& json);
};

// The curriculum as an asynchronous value, read without waiting.
class AcademyCurriculumProvider {
public:
    virtual ~AcademyCurriculumProvider() = default;
    // Nothing while it is not loaded yet or has failed.
    virtual std::optional<AcademyCurriculum> currentValue() const = 0;
};

class AcademyProgressNotifier {
public:
    virtual ~AcademyProgressNotifier() = default;
    // Stores the lesson as completed with the better of its stored and the
    // given stars and, on its first completion, unlocks the next lesson.
    virtual Task<> saveProgress(QString nodeId, AcademyCurriculum curriculum, int stars) = 0;
};

AcademyCurriculumProvider& academyCurriculumProvider();
AcademyProgressNotifier& academyProgressNotifier();
void installAcademyLinks(std::shared_ptr<AcademyCurriculumProvider> curriculum,
                         std::shared_ptr<AcademyProgressNotifier> progress);

}  // namespace md
