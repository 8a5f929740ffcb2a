// The tappable cards of the choice views: a processing-mode card with a
// radio mark, a stem card and the multi-select pill. Each animates its
// selected look.
#pragma once
#include <QLabel>
#include <QVariantAnimation>

#include "shared/widgets/tappable.h"

namespace md {

// Blends from the plain to the selected look as the selection changes.
class SelectableTappable : public Tappable {
public:
    SelectableTappable(int animationMs, QWidget* parent);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

protected:
    double t() const { return t_; }

private:
    bool selected_ = false;
    double t_ = 0;
    QVariantAnimation* anim_;
};

class ChoiceCard : public SelectableTappable {
public:
    ChoiceCard(const QString& title, const QString& description, QWidget* parent = nullptr);
    QString title() const { return title_->text(); }
    QLabel* titleLabel() const { return title_; }
    // Where the radio mark is painted.
    QRectF radioRect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* title_;
};

class StemCard : public SelectableTappable {
public:
    StemCard(const QString& mark, const QString& label, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return int(w / 1.4); }
    QSize sizeHint() const override { return {196, 140}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString mark_, label_;
};

class MultiSelectPill : public SelectableTappable {
public:
    explicit MultiSelectPill(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {118, 28}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace md
