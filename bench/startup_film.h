// Films a program from its launch with ffmpeg's x11grab (frame checksums
// only, stamped with the wall clock) and finds when its screen was done: the
// first frame after the launch equal to the final, settled frame.
#pragma once
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

#include "process_tree.h"

namespace bench {

struct FilmedRun {
    // From the launch to the first frame equal to the final one.
    std::optional<double> doneMs;
    // What the program printed, for its own markers.
    QByteArray output;
    // Milliseconds from the launch to each marker in `markers` seen, in order.
    std::vector<std::optional<double>> markerMs;
    QString failure;
    // The program's processes when its final frame first showed (CPU time
    // from the launch to the drawn screen), and once settled (memory).
    std::vector<ProcessCost> atDone, settled;
};

struct FilmOptions {
    QString program;
    QStringList args;
    QProcessEnvironment env;
    // The film goes on until this is printed (none: until the screen settles).
    const char* doneMarker = nullptr;
    std::vector<const char*> markers;
    int settleMs = 2500;
    int timeoutMs = 60000;
    // Where to save the settled screen as a PNG, to look at (none: not saved).
    QString finalPicture;
};

FilmedRun filmOnce(const FilmOptions& options);

// Whether ffmpeg can film the display.
bool canFilm();

}  // namespace bench
