// A dialog drawn inside the window: a tinted barrier over everything and a
// card in the middle. A tap on the barrier closes it only when it is
// dismissible. With a transition the card fades in and grows from
// `scaleFrom` to full size. result() completes with the value it closed
// with (invalid when dismissed or destroyed).
#pragma once
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

#include "core/async.h"

namespace md {

struct ModalOverlayOptions {
    QColor barrier = QColor(0, 0, 0, 138);
    bool dismissible = false;
    int transitionMs = 0;
    double scaleFrom = 1.0;
    QString barrierLabel;
};

class ModalOverlay : public QWidget {
    Q_OBJECT
public:
    ModalOverlay(QWidget* context, ModalOverlayOptions options);
    ~ModalOverlay() override;

    // Takes the card (made with this overlay as parent) and shows it.
    void setCard(QWidget* card);
    QWidget* card() const { return card_; }
    void close(QVariant value = {});
    bool isClosed() const { return closed_; }
    Task<QVariant> result();
    // 0..1 while the card comes in; 1 once it is shown.
    double transitionValue() const { return t_; }
    const ModalOverlayOptions& options() const { return options_; }
    // Sizes the card to its hint and centres it again.
    void placeCard();

Q_SIGNALS:
    void finished(QVariant value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    ModalOverlayOptions options_;
    QWidget* card_ = nullptr;
    QVariantAnimation* anim_ = nullptr;
    QPixmap snapshot_;
    double t_ = 1.0;
    bool closed_ = false;
};

}  // namespace md
