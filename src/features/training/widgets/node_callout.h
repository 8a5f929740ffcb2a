// The card under a selected path node: an upward gold triangle over a gold
// card (at most 320 wide) with the song, its subtitle and the start button.
// It grows in with an ease-out-back and fades in with an ease-out over
// 300 ms from the moment it is made; the button works throughout.
#pragma once
#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class QPushButton;

namespace md {

// Fills (width / 2, 0) -> (width, height) -> (0, height) in its colour.
class TrianglePainter : public QWidget {
public:
    TrianglePainter(QColor color, QWidget* parent = nullptr);
    // Repaints only for another colour.
    void setColor(QColor color);
    const QColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};

struct NodeCalloutContent {
    QString title;
    QString subtitle;
    QString buttonLabel;
    QColor fill;
    QColor shadow;
    bool showOverline = false;  // "READY TO LEARN?" on wide windows
};

class NodeCallout : public QWidget {
public:
    static constexpr int kMaxWidth = 320;
    static constexpr int kAnimationMs = 300;
    static constexpr int kHeightWide = 176;
    static constexpr int kHeightNarrow = 154;

    NodeCallout(NodeCalloutContent content, std::function<void()> onStart,
                QWidget* parent = nullptr);

    QPushButton* startButton() const { return start_; }
    bool showsOverline() const { return content_.showOverline; }
    double scale() const;
    double opacity() const;
    bool isAnimating() const { return controller_.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    NodeCalloutContent content_;
    QPushButton* start_ = nullptr;
    QVariantAnimation controller_;
};

}  // namespace md
