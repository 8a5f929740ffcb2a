/*
 * Builds the three buttons of the bar and joins them to the owner's callbacks. setState turns the
 * busy flag and the page count into one CaptureControlsLook, which then governs both the drawing
 * and the clicks. The handlers read look_ at the time of the click, so a click whose action is off
 * is dropped there, without disabling the gallery or generate widget.
 */
#include "features/omr/widgets/capture_controls.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPushButton>

#include "core/theme/app_colors.h"
#include "features/omr/widgets/shutter_button.h"

namespace md {
namespace {

QPushButton* iconButton(const QString& icon, const QString& label, QWidget* parent) {
    auto* b = new QPushButton(icon + QStringLiteral("\n") + label, parent);
    // Trimmed, so "Generate " with its trailing space gives the object name "Generate". The name
    // stays the same when setState changes the text.
    b->setObjectName(label.trimmed());
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setGraphicsEffect(new QGraphicsOpacityEffect(b));
    return b;
}

// Works only on buttons made by iconButton, because the effect is cast without a check to the
// opacity effect set there.
void paintButton(QPushButton* b, const QColor& colour, bool highlighted, double opacity) {
    // HexArgb keeps the alpha channel, so a translucent colour stays translucent in the style
    // sheet.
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
    shutter_ = new ShutterButton(this);
    generate_ = iconButton(QStringLiteral("✓"), QStringLiteral("Generate "), this);
    // Both outer buttons have the same stretch and the shutter has none, so while there is room it
    // stays in the middle as the generate label grows.
    row->addWidget(gallery_, 1);
    row->addWidget(shutter_, 0, Qt::AlignCenter);
    row->addWidget(generate_, 1);
    connect(gallery_, &QPushButton::clicked, this, [this] {
        if (look_.galleryEnabled && onGallery_) onGallery_();
    });
    connect(shutter_, &QAbstractButton::clicked, this, [this] {
        if (look_.shutterEnabled && onCapture_) onCapture_();
    });
    connect(generate_, &QPushButton::clicked, this, [this] {
        if (look_.generateEnabled && onGenerate_) onGenerate_();
    });
    // Needed before the first click: a default look has every action off, and the two text buttons
    // have no style yet.
    setState(false, 0);
}

void CaptureControls::setState(bool busy, int pageCount) {
    look_ = CaptureControlsLook::of(busy, pageCount);
    paintButton(gallery_, Qt::white, false, look_.galleryOpacity);
    generate_->setText(QStringLiteral("✓\n") + look_.generateLabel);
    paintButton(generate_, look_.generateColour, look_.generateHighlighted, look_.generateOpacity);
    shutter_->setBusy(look_.shutterBusy);
}

}  // namespace md
