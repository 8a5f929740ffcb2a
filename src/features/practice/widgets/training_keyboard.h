// The on-screen piano of a practice session: the current chunk's range, with
// keys lit for the demonstration, for right and wrong notes, and outlined
// for the notes still to play. Holds no session state; the screen hands in
// new sets on every change. A tap reports the key's MIDI number.
#pragma once
#include <QWidget>
#include <functional>
#include <optional>
#include <set>

#include "features/score_viewer/data/kb_layout.h"

namespace md {

struct TrainingKeys {
    std::set<int> demo, correct, wrong, hint;
    bool operator==(const TrainingKeys&) const = default;
};

class TrainingKeyboard : public QWidget {
    Q_OBJECT
public:
    explicit TrainingKeyboard(std::function<void(int midi)> onKey, QWidget* parent = nullptr);

    void setRange(int lowMidi, int highMidi);
    void setKeys(TrainingKeys keys);
    const KbLayout& layout() const { return layout_; }
    const TrainingKeys& keys() const { return keys_; }
    long long repaints() const { return repaints_; }

    // The key under a tap on a keyboard of `size`, or none.
    static std::optional<int> _hitTest(QPointF tap, QSizeF size, const KbLayout& layout);
    // The fill a key gets, or none (hints are outlined instead).
    static std::optional<QColor> _overlayFor(int midi, const TrainingKeys& keys);
    static double labelSize(double height) { return height > 110 ? 9 : 8; }

    static void paintKeys(QPainter& p, QSizeF size, const KbLayout& layout,
                          const TrainingKeys& keys);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void(int)> onKey_;
    KbLayout layout_ = KbLayout::forRange(48, 84);
    TrainingKeys keys_;
    long long repaints_ = 0;
};

}  // namespace md
