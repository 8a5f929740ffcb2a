// One lesson node on the academy path: a 72 x 64 button with the title
// below, both swung sideways by the node's position; three stars once it is
// completed with stars; and, when it is the selected open node, a callout
// centred under the path. A tap on a locked node shakes the button (350 ms)
// before the screen's locked action runs.
#pragma once
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "features/practice/data/academy_links.h"

namespace md {

class AcademyCalloutBase;

struct AcademyNodeItemActions {
    std::function<void()> select;       // a tap on an open node
    std::function<void()> lockedTap;    // a tap on a locked node
    std::function<void()> startLesson;  // the full callout's button
    std::function<void()> expand;       // the preview callout's button
};

struct AcademyNodeView {
    AcademyNode node;
    int position = 0;
    bool unlocked = false;
    bool completed = false;
    int stars = 0;
    bool selected = false;
    bool fullCallout = false;
};

class AcademyNodeItem : public QWidget {
    Q_OBJECT

public:
    static constexpr int kButtonWidth = 72;
    static constexpr int kButtonHeight = 64;
    static constexpr int kShakeMs = 350;

    AcademyNodeItem(AcademyNodeView view, AcademyNodeItemActions actions,
                    QWidget* parent = nullptr);

    const AcademyNodeView& view() const { return view_; }
    // The button's tap, as a click on it would run it.
    void tapButton();
    // The callout shown under the node, or null.
    AcademyCalloutBase* callout() const { return callout_; }
    bool showsLock() const { return !view_.unlocked; }
    int filledStars() const { return view_.completed ? std::clamp(view_.stars, 0, 3) : 0; }
    bool showsStars() const { return view_.completed && view_.stars > 0; }
    double shift() const;
    // The shake's current sideways offset factor (-1..1).
    double shakeValue() const;
    // The button's rectangle in this widget.
    QRectF buttonRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    AcademyNodeView view_;
    AcademyNodeItemActions actions_;
    AcademyCalloutBase* callout_ = nullptr;
    QVariantAnimation* shake_;
    bool pressed_ = false;
};

// The shake's path for an eased controller value 0..1.
double academyShakeOffset(double t);

}  // namespace md
