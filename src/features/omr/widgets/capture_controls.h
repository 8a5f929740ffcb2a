// The scanner's bottom bar: "Gallery", the shutter and "Generate ".
#pragma once
#include <QWidget>
#include <functional>

#include "features/omr/widgets/capture_controls_look.h"

class QLabel;
class QPushButton;

namespace md {
class ShutterButton;
}

namespace md {

// Keeps no link to the pages, so the owner must call setState whenever the busy flag or the page
// count changes.
class CaptureControls : public QWidget {
public:
    CaptureControls(std::function<void()> onCapture, std::function<void()> onGallery,
                    std::function<void()> onGenerate, QWidget* parent = nullptr);
    void setState(bool busy, int pageCount);
    const CaptureControlsLook& look() const { return look_; }
    ShutterButton* shutter() const { return shutter_; }

private:
    // An empty function is allowed; a click on its button then does nothing.
    std::function<void()> onCapture_, onGallery_, onGenerate_;
    // Replaced as a whole by setState.
    CaptureControlsLook look_;
    QPushButton* gallery_;
    ShutterButton* shutter_;
    QPushButton* generate_;
};

}  // namespace md
