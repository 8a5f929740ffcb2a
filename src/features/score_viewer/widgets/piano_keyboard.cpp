/*
 * Paints a strip of piano keys in the widget's width and colours those the viewer state lists as
 * active. A change of that state leads to a repaint only if its keys differ from the set last
 * painted. Each paint takes a new copy of that set and builds a short-lived painter from it, which
 * hands the drawing to the shared key strip code.
 */
#include "features/score_viewer/widgets/piano_keyboard.h"

#include <QPainter>

#include "core/theme/app_fonts.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/widgets/key_strip_painter.h"

namespace md {

PianoKeyboardPainter::PianoKeyboardPainter(KbLayout layout, std::set<int> activeKeys, QColor accent)
    : layout_(layout), activeKeys_(std::move(activeKeys)), accent_(accent) {}

double PianoKeyboardPainter::labelPixelSize(double canvasHeight) {
    return canvasHeight > 110 ? 9 : 8;
}

bool PianoKeyboardPainter::shouldRepaint(const PianoKeyboardPainter& old) const {
    // Sets are replaced at every change, so comparing them by value costs no
    // more than the change that made them.
    return !(layout_ == old.layout_) || activeKeys_ != old.activeKeys_ || accent_ != old.accent_;
}

void PianoKeyboardPainter::paint(QPainter& p, QSizeF size) const {
    if (size.width() <= 0 || size.height() <= 0) return;
    KeyStripStyle style;
    style.whiteTop = Qt::white;
    style.whiteBottom = QColor(0xF0, 0xF0, 0xF0);
    style.label = LabelStyle{AppFonts::mono, labelPixelSize(size.height()), 600,
                             QColor::fromRgba(0x661A2028)};
    const double bottom = size.height();
    // Sets a label 4 pixels from the key's left edge and 4 above the canvas bottom: a label 10
    // high on a canvas 100 high starts at y = 86.
    style.labelPosition = [bottom](const QRectF& key, QSizeF label) {
        return QPointF(key.left() + 4, bottom - 4 - label.height());
    };
    const std::set<int>& active = activeKeys_;
    const QColor accent = accent_;
    paintKeyStrip(p, QRectF(QPointF(0, 0), size), layout_, style,
                  [&active, accent](int midi) -> std::optional<QColor> {
                      if (active.count(midi)) return accent;
                      return std::nullopt;
                  });
}

PianoKeyboard::PianoKeyboard(ScoreViewerNotifier& viewer, QWidget* parent)
    : QWidget(parent), viewer_(viewer) {
    setObjectName(QStringLiteral("piano-keyboard"));
    // The viewer is held by reference and must outlive the widget. Changes to other parts of its
    // state cost one comparison of sets here.
    connect(&viewer_, &NotifierBase::changed, this, [this] {
        if (viewer_.state().activeKeys != shownKeys_) update();
    });
}

QRectF PianoKeyboard::canvasRect() const {
    // A 1-pixel top border inside the frame, then a 1-pixel line, then the keys.
    return QRectF(0, 2, width(), std::max(0, height() - 2));
}

void PianoKeyboard::paintEvent(QPaintEvent*) {
    ++paints_;
    QPainter p(this);
    p.fillRect(rect(), QColor(0x0A, 0x14, 0x22));
    p.fillRect(QRectF(0, 0, width(), 1), QColor(0x1E, 0x2E, 0x48));
    const QRectF canvas = canvasRect();
    // Taken before drawing, so the change handler compares against what is on screen.
    shownKeys_ = viewer_.state().activeKeys;
    p.translate(canvas.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    PianoKeyboardPainter(KbLayout::forWidth(canvas.width()), shownKeys_).paint(p, canvas.size());
}

}  // namespace md
