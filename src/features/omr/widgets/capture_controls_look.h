// What the capture bar shows for the busy flag and the page count.
#pragma once
#include <QColor>
#include <QString>

namespace md {

struct CaptureControlsLook {
    bool galleryEnabled = false;
    double galleryOpacity = 1.0;
    bool shutterBusy = false;  // dark look with the spinner
    bool shutterEnabled = false;
    QString generateLabel;
    QColor generateColour;
    bool generateHighlighted = false;
    bool generateEnabled = false;
    double generateOpacity = 1.0;

    static CaptureControlsLook of(bool busy, int pageCount);
};

}  // namespace md
