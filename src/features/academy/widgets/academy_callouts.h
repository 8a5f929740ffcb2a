// The callouts under the selected node. The preview (gold) shows the title,
// two lines of description and "START +20 XP", which opens the full callout;
// the full one (dark slate) adds the hand, the theory text in a box of its
// own that scrolls, and "START LESSON". Both come in over 250 ms, growing
// with an overshoot from their top centre and fading in.
#pragma once
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "features/practice/data/academy_links.h"

namespace md {

class AcademyCalloutBase : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 320;
    static constexpr int kEntranceMs = 250;

    AcademyCalloutBase(AcademyNode node, std::function<void()> action, QWidget* parent);
    const AcademyNode& node() const { return node_; }
    // Runs the button's action as a click on it would.
    void pressButton();
    double entrance() const { return t_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    // The card's layout within a card width; paints when p is given.
    virtual int layoutCard(QPainter* p, double cardWidth) const = 0;
    virtual QColor cardColor() const = 0;
    QRectF cardRect() const;
    mutable QRectF buttonRect_;  // card coordinates, set by layoutCard

    AcademyNode node_;
    std::function<void()> action_;

private:
    double t_ = 0;
    bool pressed_ = false;
    QVariantAnimation* anim_;
};

class AcademyPreviewCallout : public AcademyCalloutBase {
    Q_OBJECT

public:
    AcademyPreviewCallout(AcademyNode node, std::function<void()> expand,
                          QWidget* parent = nullptr);
    static QString buttonLabel() { return QStringLiteral("START +20 XP"); }

protected:
    int layoutCard(QPainter* p, double cardWidth) const override;
    QColor cardColor() const override;
};

class AcademyCallout : public AcademyCalloutBase {
    Q_OBJECT

public:
    static constexpr int kTheoryHeight = 90;
    AcademyCallout(AcademyNode node, std::function<void()> start, QWidget* parent = nullptr);
    static QString buttonLabel() { return QStringLiteral("START LESSON"); }
    QString handText() const;
    int theoryScroll() const { return theoryScroll_; }
    int theoryScrollMax() const;

protected:
    int layoutCard(QPainter* p, double cardWidth) const override;
    QColor cardColor() const override;
    void wheelEvent(QWheelEvent*) override;

private:
    int theoryScroll_ = 0;
    mutable QRectF theoryRect_;
    mutable int theoryTextHeight_ = 0;
};

}  // namespace md
