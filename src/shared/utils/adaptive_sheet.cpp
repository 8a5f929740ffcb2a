#include "shared/utils/adaptive_sheet.h"

#include <QCoroSignal>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "shared/utils/responsive.h"

namespace md {

SheetShape dialogShapeFor(const std::optional<SheetShape>& shape) {
    if (!shape) return {16, 16, 16, 16};
    const SheetShape& s = *shape;
    const bool squareBottom = s.bottomLeft == 0 && s.bottomRight == 0;
    const bool roundedTop = s.topLeft > 0 || s.topRight > 0;
    if (squareBottom && roundedTop) return {s.topLeft, s.topLeft, s.topLeft, s.topLeft};
    return s;
}

namespace {

QPainterPath roundedPath(const QRectF& r, const SheetShape& s) {
    QPainterPath p;
    p.moveTo(r.left() + s.topLeft, r.top());
    p.lineTo(r.right() - s.topRight, r.top());
    p.quadTo(r.right(), r.top(), r.right(), r.top() + s.topRight);
    p.lineTo(r.right(), r.bottom() - s.bottomRight);
    p.quadTo(r.right(), r.bottom(), r.right() - s.bottomRight, r.bottom());
    p.lineTo(r.left() + s.bottomLeft, r.bottom());
    p.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - s.bottomLeft);
    p.lineTo(r.left(), r.top() + s.topLeft);
    p.quadTo(r.left(), r.top(), r.left() + s.topLeft, r.top());
    p.closeSubpath();
    return p;
}

class SheetPanel : public QWidget {
public:
    SheetPanel(QColor bg, SheetShape shape, QWidget* parent)
        : QWidget(parent), bg_(bg), shape_(shape) {}
    std::function<void()> onDraggedDown;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedPath(rect(), shape_), bg_);
    }
    void mousePressEvent(QMouseEvent* e) override { pressY_ = e->position().y(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Dragging a bottom sheet down by a third of its height dismisses it.
        if (onDraggedDown && pressY_ >= 0 && e->position().y() - pressY_ > height() / 3.0)
            onDraggedDown();
        pressY_ = -1;
    }

private:
    QColor bg_;
    SheetShape shape_;
    double pressY_ = -1;
};

class SheetOverlay : public QWidget {
    Q_OBJECT
public:
    SheetOverlay(QWidget* window, bool asDialog, const SheetBuilder& builder, const SheetOptions& o)
        : QWidget(window), asDialog_(asDialog), scrollControlled_(o.isScrollControlled) {
        setAttribute(Qt::WA_StyledBackground, false);
        const QColor bg = o.background.value_or(QColor::fromRgba(AppColors::paper));
        const SheetShape shape =
            asDialog ? dialogShapeFor(o.shape) : o.shape.value_or(SheetShape{28, 28, 0, 0});
        panel_ = new SheetPanel(bg, shape, this);
        if (!asDialog) panel_->onDraggedDown = [this] { dismiss(); };
        auto* lay = new QVBoxLayout(panel_);
        lay->setContentsMargins(0, 0, 0, 0);
        content_ = builder(panel_, [this](QVariant v) { close(std::move(v)); });
        if (content_) lay->addWidget(content_);
        setGeometry(window->rect());
        window->installEventFilter(this);
        layoutPanel();
        show();
        raise();
    }
    // The user's way out, refused while the content says so.
    void dismiss() {
        if (const auto* guard = dynamic_cast<const DismissGuard*>(content_.data()))
            if (!guard->canDismiss()) return;
        close({});
    }
    void close(QVariant value) {
        if (closed_) return;
        closed_ = true;
        hide();
        Q_EMIT finished(value);
        deleteLater();
    }

Q_SIGNALS:
    void finished(QVariant value);

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == parentWidget() && e->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            layoutPanel();
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, asDialog_ ? 138 : 138));  // 54 % black barrier
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (!panel_->geometry().contains(e->position().toPoint())) dismiss();
    }

private:
    void layoutPanel() {
        const QSize hint = content_ ? content_->sizeHint() : QSize(320, 200);
        if (asDialog_) {
            const int w = std::min({480, width() - 48, std::max(hint.width(), 320)});
            const int h = std::min(height() - 48, std::max(hint.height(), 80));
            panel_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
        } else {
            const int maxH = scrollControlled_ ? height() : height() * 9 / 16;
            const int h = std::min(maxH, std::max(hint.height(), 80));
            panel_->setGeometry(0, height() - h, width(), h);
        }
    }

    bool asDialog_;
    bool scrollControlled_;
    bool closed_ = false;
    SheetPanel* panel_ = nullptr;
    QPointer<QWidget> content_;
};

}  // namespace

Task<QVariant> showAdaptiveBottomSheet(QWidget* context, SheetBuilder builder,
                                       SheetOptions options) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) co_return QVariant();
    const bool asDialog = widthClassFor(window->width()) == WidthClass::wide;
    auto* overlay = new SheetOverlay(window, asDialog, builder, options);
    auto waiting = qCoro(overlay, &SheetOverlay::finished);
    const QVariant result = co_await std::move(waiting);
    co_return result;
}

}  // namespace md

#include "adaptive_sheet.moc"
