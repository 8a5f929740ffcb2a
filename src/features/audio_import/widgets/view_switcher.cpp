/*
 * Swaps the shown view and hides the change under a fading picture of the old one. The new view is
 * in place at once at full opacity; what fades is a Veil on top of it, which deletes itself when
 * done.
 */
#include "features/audio_import/widgets/view_switcher.h"

#include <QPainter>

namespace md {
namespace {

class Veil : public QWidget {
public:
    Veil(QPixmap picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* fade = new QVariantAnimation(this);
        fade->setDuration(ViewSwitcher::kFadeMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            opacity_ = v.toDouble();
            update();
        });
        // deleteLater keeps the veil and its animation alive until the signal has returned.
        connect(fade, &QVariantAnimation::finished, this, [this] { deleteLater(); });
        fade->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(opacity_);
        p.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
    double opacity_ = 1.0;
};

}  // namespace

ViewSwitcher::ViewSwitcher(QWidget* parent) : QWidget(parent) {}

// The parent takes ownership of next, which must differ from the current view, since the old one
// is hidden and deleted at the end.
void ViewSwitcher::switchTo(QWidget* next, bool fade) {
    QWidget* old = current_;
    current_ = next;
    next->setParent(this);
    next->setGeometry(rect());
    next->show();
    if (old) {
        if (fade && isVisible() && old->isVisible()) {
            // A switch during a fade drops the earlier veil, so two never stack.
            delete veil_;
            // The picture has to be taken before the old view is hidden.
            veil_ = new Veil(old->grab(), this);
            veil_->setGeometry(rect());
            veil_->show();
            veil_->raise();
            connect(veil_, &QObject::destroyed, this, [this, v = veil_] {
                if (veil_ == v) veil_ = nullptr;
            });
        }
        old->hide();
        old->deleteLater();
    }
}

void ViewSwitcher::resizeEvent(QResizeEvent*) {
    if (current_) current_->setGeometry(rect());
    if (veil_) veil_->setGeometry(rect());
}

}  // namespace md
