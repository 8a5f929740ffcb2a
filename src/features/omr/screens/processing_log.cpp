/*
 * Turns progress records into the step lines and the bar value of the processing screen. valueFor
 * maps a record to a value on the table's scale, and advanceTo appends the lines which that value
 * newly reaches. permilleFor works apart from the log, and neither conversion touches stored
 * state.
 */
#include "features/omr/screens/processing_log.h"

#include <algorithm>
#include <array>
#include <utility>

namespace md {
namespace {
struct Step {
    int value;
    const char* text;
};
// The constructor takes the first two entries by index and sets last_ to 5 to match them.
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
    // last_ moves only when a line was added: after 5, a value of 7 changes nothing and 10 still
    // adds its line.
    if (added.isEmpty()) return added;
    lines_ << added;
    last_ = value;
    return added;
}

int ProcessingLog::valueFor(const OmrProgress& progress) {
    if (progress.total < 1) return 0;
    if (progress.pageMode) {
        if (progress.current < 1) return 5;
        if (!progress.jobPercent) return 10 + 80 * (progress.current - 1) / progress.total;
        if (progress.jobQueued) return 5;
        // Page 2 of 4 at 50 % gives 100 + 50 = 150, so the result is 10 + 80 * 150 / 400 = 40.
        const qint64 hundredths =
            100LL * (std::clamp(progress.current, 1, progress.total) - 1) + *progress.jobPercent;
        return int(10 + 80 * hundredths / (100LL * progress.total));
    }
    return int(100LL * progress.current / progress.total);
}

int ProcessingLog::permilleFor(const OmrProgress& progress) {
    if (progress.total < 1) return 0;
    const int current = std::clamp(progress.current, 0, progress.total);
    if (!progress.pageMode || current < 1) return int(1000LL * current / progress.total);
    // The page being sent is not done yet: it counts by its job's percent.
    const int percent = std::clamp(progress.jobPercent.value_or(0), 0, 100);
    // Page 2 of 4 at 50 % gives 10 * 150 / 4 = 375.
    return int(10LL * (100LL * (current - 1) + percent) / progress.total);
}

}  // namespace md
