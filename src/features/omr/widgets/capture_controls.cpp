#include "features/omr/widgets/capture_controls.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPushButton>

#include "core/theme/app_colors.h"

namespace md {
namespace {

QPushButton* iconButton(const QString& icon, const QString& label, QWidget* parent) {
    auto* b = new QPushButton(icon + QStringLiteral("\n") + label, parent);
    b->setObjectName(label.trimmed());
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setGraphicsEffect(new QGraphicsOpacityEffect(b));
    return b;
}

void paintButton(QPushButton* b, const QColor& colour, bool highlighted, double opacity) {
    b->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:0;"
                                    "font-size:12pt;font-weight:%2}")
                         .arg(colour.name(QColor::HexArgb),
                              highlighted ? QStringLiteral("700") : QStringLiteral("400")));
    static_cast<QGraphicsOpacityEffect*>(b->graphicsEffect())->setOpacity(opacity);
}

}  // namespace

CaptureControls::CaptureControls(std::function<void()> onCapture, std::function<void()> onGallery,
                                 std::function<void()> onGenerate, QWidget* parent)
    : QWidget(parent)
    , onCapture_(std::move(onCapture))
    , onGallery_(std::move(onGallery))
    , onGenerate_(std::move(onGenerate)) {
    setObjectName(QStringLiteral("CaptureControls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 12, 24, 20);
    gallery_ = iconButton(QStringLiteral("🖼"), QStringLiteral("Gallery"), this);
    shutter_ = new QPushButton(this);
    shutter_->setObjectName(QStringLiteral("shutter"));
    shutter_->setFixedSize(76, 76);
    shutter_->setCursor(Qt::PointingHandCursor);
    generate_ = iconButton(QStringLiteral("✓"), QStringLiteral("Generate "), this);
    row->addWidget(gallery_, 1);
    row->addWidget(shutter_, 0, Qt::AlignCenter);
    row->addWidget(generate_, 1);
    connect(gallery_, &QPushButton::clicked, this, [this] {
        if (look_.galleryEnabled && onGallery_) onGallery_();
    });
    connect(shutter_, &QPushButton::clicked, this, [this] {
        if (look_.shutterEnabled && onCapture_) onCapture_();
    });
    connect(generate_, &QPushButton::clicked, this, [this] {
        if (look_.generateEnabled && onGenerate_) onGenerate_();
    });
    setState(false, 0);
}

void CaptureControls::setState(bool busy, int pageCount) {
    look_ = CaptureControlsLook::of(busy, pageCount);
    paintButton(gallery_, Qt::white, false, look_.galleryOpacity);
    generate_->setText(QStringLiteral("✓\n") + look_.generateLabel);
    paintButton(generate_, look_.generateColour, look_.generateHighlighted, look_.generateOpacity);
    const QString gold = QColor::fromRgba(AppColors::gold).name();
    shutter_->setText(look_.shutterBusy ? QStringLiteral("…") : QString());
    shutter_->setStyleSheet(
        look_.shutterBusy
            ? QStringLiteral("QPushButton{background:#1b2533;border:4px solid #2a3545;"
                             "border-radius:38px;color:%1;font-size:20px}")
                  .arg(gold)
            : QStringLiteral("QPushButton{background:#F3EFE6;border:4px solid %1;"
                             "border-radius:38px}")
                  .arg(gold));
}

}  // namespace md
