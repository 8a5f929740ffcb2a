// The account footer of the shell: an avatar and the user's name (compact:
// the avatar alone). Follows sign-ins and sign-outs as they happen.
#pragma once
#include <QImage>

#include "shared/widgets/tappable.h"

namespace md {

class AccountFooter : public Tappable {
public:
    AccountFooter(bool expanded, QWidget* parent = nullptr);
    QString name() const { return name_; }
    // The account's photo once it has loaded (else the gradient disc shows).
    bool hasPhoto() const { return !photo_.isNull(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Reads the current user again.
    void refresh();

    bool expanded_;
    QString name_;
    QString photoUrl_;
    QImage photo_;
};

// The 32 px lilac-to-teal avatar disc.
void paintGradientAvatar(QPainter& p, const QRectF& box);

}  // namespace md
