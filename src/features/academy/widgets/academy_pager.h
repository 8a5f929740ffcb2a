// The part pager: a left arrow, one pill per part and a right arrow. The
// shown part's pill is filled with its accent and wider; a locked part's
// pill is faded with a small lock and does not react. Size and colour
// changes take 200 ms.
#pragma once
#include <QColor>
#include <QVariantAnimation>

#include "shared/widgets/tappable.h"

namespace md {

// Gold, teal and purple for parts 1 to 3.
QColor partAccent(int part);

class PagePill : public Tappable {
    Q_OBJECT

public:
    static constexpr int kAnimationMs = 200;
    PagePill(int part, bool selected, bool unlocked, std::function<void()> tap,
             QWidget* parent = nullptr);
    int part() const { return part_; }
    bool isSelected() const { return selected_; }
    bool isUnlocked() const { return unlocked_; }
    QString label() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int part_;
    bool selected_;
    bool unlocked_;
    double t_ = 1;  // the selection's animation
    QVariantAnimation* anim_;
};

class PageArrowButton : public Tappable {
    Q_OBJECT

public:
    enum class Direction { left, right };
    PageArrowButton(Direction direction, bool enabled, std::function<void()> tap,
                    QWidget* parent = nullptr);
    bool reacts() const { return enabled_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Direction direction_;
    bool enabled_;
};

}  // namespace md
