/*
 * Supplies the settings that ChunkBuilder and ChunkGrader read: three shared constants built on
 * first use, and an academy profile built anew for each call. The initialisers are positional, so
 * they must follow the field order of GradingProfile; two swapped doubles would still compile.
 */
#include "features/practice/data/grading_profile.h"

namespace md {

const GradingProfile& GradingProfile::amateur() {
    // Timing isn't graded here, so the tolerance and both weights have no effect in ChunkGrader.
    static const GradingProfile p{
        QStringLiteral("Amateur"), true, false, 0.5, false, -1, 0.6, 0.85, 0.15, 0.0, 4};
    return p;
}

const GradingProfile& GradingProfile::performer() {
    static const GradingProfile p{
        QStringLiteral("Performer"), false, false, 0.5, false, 5, 0.85, 0.85, 0.15, 0.6, 8};
    return p;
}

const GradingProfile& GradingProfile::maestro() {
    // The one constant profile that grades timing: an onset 0.15 beats off already earns no
    // credit.
    static const GradingProfile p{
        QStringLiteral("Maestro"), false, true, 0.15, true, 2, 1.0, 0.85, 0.15, 0.8, 16};
    return p;
}

const GradingProfile& GradingProfile::forMode(TrainingMode mode) {
    switch (mode) {
        case TrainingMode::amateur:
            return amateur();
        case TrainingMode::performer:
            return performer();
        case TrainingMode::maestro:
            return maestro();
    }
    // Reached only by a value outside the three enumerators.
    return amateur();
}

// Matches amateur except for the name, the default tempo of 0.8 and the section's pass threshold.
GradingProfile GradingProfile::academy(int section) {
    return GradingProfile{QStringLiteral("Academy Section ") + QString::number(section),
                          true,
                          false,
                          0.5,
                          false,
                          -1,
                          0.8,
                          0.85,
                          0.15,
                          passAccuracyForSection(section),
                          4};
}

double passAccuracyForSection(int section) {
    switch (section) {
        case 2:
            return 0.55;
        case 3:
            return 0.60;
        case 4:
            return 0.65;
        case 5:
            return 0.70;
        case 6:
            return 0.75;
        case 7:
            return 0.80;
        case 8:
            return 0.90;
        default:
            return 0.50;
    }
}

}  // namespace md
