// The account footer of the shell: an avatar disc and the user's name
// (compact: the disc alone). Reads the current user when built.
#pragma once
#include "shared/widgets/tappable.h"

namespace md {

class AccountFooter : public Tappable {
public:
    AccountFooter(bool expanded, QWidget* parent = nullptr);
    QString name() const { return name_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool expanded_;
    QString name_;
};

// The 32 px lilac-to-teal avatar disc.
void paintGradientAvatar(QPainter& p, const QRectF& box);

}  // namespace md
