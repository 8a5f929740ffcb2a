// The placeholder shown while a score is being drawn: a sketched title and
// four staff systems with notes under a sweeping shimmer.
#pragma once
#include <QPainter>
#include <QWidget>

namespace md {

enum class NoteType { quarter, half, whole };

// Paints one sketched staff system (index 0..3) into a canvas 80 high.
class ScoreStaffPainter {
public:
    explicit ScoreStaffPainter(int systemIndex) : system_(systemIndex) {}
    void paint(QPainter& p, double width) const;

    // Where the three measures begin, and how wide each is.
    double measureStart() const { return system_ == 0 ? 58.0 : 42.0; }
    double measureWidth(double width) const { return (width - measureStart() - 16.0) / 3.0; }
    static double noteY(double position) { return 16.0 + (8.0 - position) * 3.5; }

private:
    int system_;
};

class ScoreLoadingShimmer : public QWidget {
    Q_OBJECT
public:
    explicit ScoreLoadingShimmer(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace md
