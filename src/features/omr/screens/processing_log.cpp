#include "features/omr/screens/processing_log.h"

#include <array>
#include <utility>

namespace md {
namespace {
struct Step {
    int value;
    const char* text;
};
constexpr std::array kSteps = {
    Step{0, "Connecting to processing engine…"},
    Step{5, "Uploading your scan…"},
    Step{10, "Cleaning up the page layout…"},
    Step{20, "Finding staff lines…"},
    Step{35, "Reading notes, clefs and accidentals…"},
    Step{50, "Working out pitches and keys…"},
    Step{65, "Checking note durations…"},
    Step{80, "Building your score…"},
    Step{90, "Final validation…"},
};
}  // namespace

ProcessingLog::ProcessingLog() {
    lines_ << QString::fromUtf8(kSteps[0].text) << QString::fromUtf8(kSteps[1].text);
    last_ = 5;
}

QStringList ProcessingLog::advanceTo(int value) {
    QStringList added;
    for (const Step& step : kSteps)
        if (step.value > last_ && step.value <= value) added << QString::fromUtf8(step.text);
    if (added.isEmpty()) return added;
    lines_ << added;
    last_ = value;
    return added;
}

int ProcessingLog::valueFor(const OmrProgress& progress) {
    if (progress.total < 1) return 0;
    if (progress.pageMode) {
        if (progress.current < 1) return 5;
        return 10 + 80 * (progress.current - 1) / progress.total;
    }
    return int(100LL * progress.current / progress.total);
}

}  // namespace md
