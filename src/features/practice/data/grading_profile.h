// What a grading mode demands: the three constant profiles chosen by
// TrainingMode and the academy's profile of one section.
#pragma once
#include <QString>

#include "features/practice/data/training_enums.h"

namespace md {

struct GradingProfile {
    QString name;
    bool showHints = false;
    bool gradeTiming = false;
    double timingToleranceBeats = 0.5;  // onset error at which timing credit reaches 0
    bool countIn = false;               // four-beat count-in and a capture metronome
    int retries = -1;                   // attempts per chunk before the reveal; -1 unlimited
    double defaultTempo = 1.0;          // fraction of the written tempo
    double accuracyWeight = 0.85;
    double timingWeight = 0.15;
    double passThreshold = 0.0;  // 0 or less passes every attempt
    int targetStepsPerChunk = 4;

    static const GradingProfile& amateur();
    static const GradingProfile& performer();
    static const GradingProfile& maestro();
    static const GradingProfile& forMode(TrainingMode mode);
    // The profile of academy section `section` ("Academy Section 3").
    static GradingProfile academy(int section);

    bool operator==(const GradingProfile&) const = default;
};

// The accuracy an academy section asks for: 0.55 for section 2 rising by
// 0.05 to 0.80 for section 7, 0.90 for 8, 0.50 for every other section.
double passAccuracyForSection(int section);

}  // namespace md
