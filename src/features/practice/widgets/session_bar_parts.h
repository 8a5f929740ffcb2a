// The small parts of the running session's bars: the goal ring, the chunk
// progress bar, the step dots, the stars, the stat pills and the round
// controls. Each draws what it is given and keeps no session state.
#pragma once
#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <array>
#include <vector>

#include "features/practice/data/training_state.h"

class QLabel;
class QPushButton;

namespace md {

class GoalRing : public QWidget {
public:
    explicit GoalRing(QWidget* parent = nullptr);
    void set(int chunksToday, int goal, bool dark);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int chunks_ = 0, goal_ = 0;
    bool dark_ = true;
};

class ChunkProgressBar : public QWidget {
public:
    // Compact: 3 high, 0.5 apart, the pending segments left transparent.
    explicit ChunkProgressBar(bool compact, QWidget* parent = nullptr);
    void refresh(const TrainingState& s);
    const std::vector<QColor>& colors() const { return colors_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool compact_;
    std::vector<QColor> colors_;
};

// One dot per step; a dot that changes size or colour moves to its new look
// over 180 ms.
class StepStrip : public QWidget {
public:
    explicit StepStrip(QWidget* parent = nullptr);
    void refresh(const std::vector<StepStatus>& steps);
    QSize sizeHint() const override;
    // The dot's look as drawn now (between two looks while it changes).
    double dotSize(int i) const;
    QColor dotColor(int i) const;
    QVariantAnimation* transition() const { return change_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<StepStatus> steps_;
    std::vector<double> fromSizes_;  // the looks the dots change from
    std::vector<QColor> fromColors_;
    double t_ = 1;
    QVariantAnimation* change_;
};

// Three stars: the earned ones filled. When animated, earned star i grows
// from nothing to full size with an elastic curve over 300 + 200 i ms each
// time a result is shown.
class StarsRow : public QWidget {
public:
    explicit StarsRow(int size = 20, bool animated = false, QWidget* parent = nullptr);
    // Restarts the growth when the count changes or `again` is set.
    void set(int stars, bool again = false);
    int stars() const { return stars_; }
    // 0..1 (overshooting on the way) while star i grows; 1 once grown.
    double starScale(int i) const { return scale_[size_t(i)]; }
    QVariantAnimation* growth(int i) const { return grow_[size_t(i)]; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int stars_ = 0;
    int size_;
    std::array<double, 3> scale_{1, 1, 1};
    std::array<QVariantAnimation*, 3> grow_{};
};

// A pill with an emoji and a value.
class StatChip : public QWidget {
public:
    explicit StatChip(QString emoji, QWidget* parent = nullptr);
    void set(const QString& value, bool dark);
    QString text() const;

private:
    QString emoji_;
    QLabel* label_;
};

// A rounded control with a glyph and a label, accent while active.
QPushButton* makeControlButton(const QString& glyph, const QString& label, QWidget* parent);
void setControlActive(QPushButton* button, bool active);
// A 32-px round control with a glyph and a tooltip.
QPushButton* makeCompactButton(const QString& glyph, const QString& tooltip, QWidget* parent);
void setCompactActive(QPushButton* button, bool active);

}  // namespace md
