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
    // the preparing record (page 0) gives 5. Once page i's job reports p %,
    // it gives 10 + 80 ((i - 1) + p / 100) / n, or 5 while the job is
    // queued. Otherwise the record is a percentage of one recognition:
    // current / total x 100.
    static int valueFor(const OmrProgress& progress);
    // The share of the run done, in 0..1000: in page mode the pages before
    // the one being sent plus its job's percent (0 until it reports).
    static int permilleFor(const OmrProgress& progress);

private:
    QStringList lines_;
    int last_ = -1;
};

}  // namespace md
