// A push button whose label cross-fades when it is changed with setLabel
// (its look otherwise comes from its style sheet).
#pragma once
#include <QPushButton>

class QVariantAnimation;

namespace md {

class CrossFadeButton : public QPushButton {
public:
    CrossFadeButton(int durationMs, QWidget* parent = nullptr);
    // Sets the text; a change on a shown button cross-fades.
    void setLabel(const QString& text);
    QVariantAnimation* animation() const { return anim_; }
    // 0..1 while the new label comes in; 1 once it is shown alone.
    double progress() const { return t_; }
    const QString& outgoingText() const { return previous_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString previous_;
    double t_ = 1;
    QVariantAnimation* anim_;
};

}  // namespace md
