// The keyboard under the engraved page in score mode: lights the keys that
// playback sounds (the viewer state's activeKeys). No input of its own.
#pragma once
#include <QWidget>
#include <set>

#include "features/score_viewer/data/kb_layout.h"

namespace md {

class ScoreViewerNotifier;

class PianoKeyboardPainter {
public:
    PianoKeyboardPainter(KbLayout layout, std::set<int> activeKeys,
                         QColor accent = QColor(0xF3, 0xC9, 0x69));
    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const PianoKeyboardPainter& old) const;
    // 9 on a canvas taller than 110, else 8.
    static double labelPixelSize(double canvasHeight);

private:
    KbLayout layout_;
    std::set<int> activeKeys_;
    QColor accent_;
};

class PianoKeyboard : public QWidget {
public:
    explicit PianoKeyboard(ScoreViewerNotifier& viewer, QWidget* parent = nullptr);
    // The keys' canvas inside the frame.
    QRectF canvasRect() const;
    KbLayout layout() const { return KbLayout::forWidth(canvasRect().width()); }
    int paintCount() const { return paints_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ScoreViewerNotifier& viewer_;
    std::set<int> shownKeys_;
    int paints_ = 0;
};

}  // namespace md
