// The step log of the processing screen: lines are only appended, in the
// table's order, never twice.
#pragma once
#include <QStringList>

#include "features/omr/data/models/omr_result.h"

namespace md {

class ProcessingLog {
public:
    // Starts with the lines of 0 and 5.
    ProcessingLog();

    // Appends the lines above the last logged value up to v; returns them.
    QStringList advanceTo(int value);
    const QStringList& lines() const { return lines_; }
    int lastValue() const { return last_; }

    // The value a progress record advances the log to. In page mode page i
    // of n (being sent) gives 10 + 80 (i - 1) / n, rounded down, so the
    // first page shows the clean-up line and later pages walk the table;
    // the preparing record (page 0) gives 5. Otherwise the record is a
    // percentage of one recognition: current / total x 100.
    static int valueFor(const OmrProgress& progress);

private:
    QStringList lines_;
    int last_ = -1;
};

}  // namespace md
