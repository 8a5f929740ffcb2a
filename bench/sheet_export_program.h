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
    bool ok = false;
};

// `program` opened on `file` `runs` times, each run trying each way once.
// `shots`: a folder where screenshots of each step are kept (none: none).
ProgramSheetFigures programSheetExports(const QString& program, const QString& file, int runs,
                                        int reachMs, const QString& shots = {});

}  // namespace md::bench
