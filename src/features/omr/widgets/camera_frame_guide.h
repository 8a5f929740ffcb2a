// Over the camera preview: everything outside the page frame dimmed, gold
// corner marks, a scan band sweeping up and down, and a hint pill.
#pragma once
#include <QVariantAnimation>
#include <QWidget>

namespace md {

class CameraFrameGuide : public QWidget {
public:
    explicit CameraFrameGuide(QString hint, QWidget* parent = nullptr);
    void setHint(QString hint);
    QString hint() const { return hint_; }
    double pulse() const { return p_; }
    void setPulseForTesting(double p);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString hint_;
    double p_ = 0;
    QVariantAnimation* ctrl_;
};

}  // namespace md
