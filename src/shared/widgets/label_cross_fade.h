// Gives a label's text changes a cross-fade: the old text fades out on a copy
// of the label laid over it while the new one fades in.
#pragma once
#include <QObject>
#include <QPointer>

class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

namespace md {

class LabelCrossFade : public QObject {
public:
    LabelCrossFade(QLabel* label, int durationMs);
    // Sets the text; a change on a shown label cross-fades.
    void setText(const QString& text);
    QVariantAnimation* animation() const { return anim_; }
    // The copy with the old text while it fades out, else null.
    QLabel* outgoing() const { return old_; }
    // The label's own opacity (0 when a change starts, 1 once done).
    double opacity() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish();

    QLabel* label_;
    QPointer<QLabel> old_;
    QGraphicsOpacityEffect* in_ = nullptr;
    QGraphicsOpacityEffect* out_ = nullptr;
    QVariantAnimation* anim_;
};

}  // namespace md
