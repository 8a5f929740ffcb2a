// The ⋯ sheet's picture exports in the real program, by clicks: the sheet's
// time to be drawn after the click on ⋯, and PDF and JPEG from it, pressed
// as soon as the format is chosen and later, timed to the save dialog.
#pragma once
#include <QString>
#include <optional>
#include <vector>

namespace md::bench {

struct ProgramSheetExport {
    const char* name;
    bool pdf = true;
    // Export pressed this long after the click on ⋯ (none: as soon as the
    // format is chosen).
    std::optional<int> reachMs;
    std::vector<double> ms;       // from the press of Export to the save dialog
    std::vector<double> reached;  // from the click on ⋯ to the press
};

struct ProgramSheetFigures {
    std::vector<double> firstDrawMs;  // the first opening of each program run
    std::vector<double> drawMs;       // every later opening
    std::vector<ProgramSheetExport> ways;
};

// The ways tried, pressed at once or `reachMs` after the sheet was drawn.
ProgramSheetFigures programSheetWays(int reachMs);

// `program` opened on `file` once, trying each way of `figures` once and
// adding to its figures; false when the run did not finish. `shots`: a
// folder where screenshots of each step are kept (none: none).
bool programSheetExports(const QString& program, const QString& file, ProgramSheetFigures& figures,
                         bool writeFiles, const QString& shots = {});

}  // namespace md::bench
