// A line of text that cross-fades to its new text (300 ms by default).
#pragma once
#include <QVariantAnimation>
#include <QWidget>

namespace md {

class FadingLabel : public QWidget {
public:
    FadingLabel(QString text, QFont font, QColor color, QWidget* parent = nullptr, int fadeMs = 300);
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_, previous_;
    QFont font_;
    QColor color_;
    double v_ = 1;
    QVariantAnimation* anim_;
};

}  // namespace md
