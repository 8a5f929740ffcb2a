/*
 * Shows the current transposition and turns taps into new semitone offsets for the
 * PlaybackNotifier. Minus and plus move the offset by one, and the key label opens a menu whose
 * rows set it directly. Nothing here changes the display after a tap or listens to the notifier:
 * the owner has to call refresh() with the new state, which sets the key name, the accent and
 * which buttons respond.
 */
#include "features/score_viewer/widgets/transpose_stepper.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

#include "core/theme/app_fonts.h"
#include "features/playback/playback_notifier.h"
#include "features/score_viewer/data/playback_controls.h"
#include "features/score_viewer/widgets/menu_row.h"
#include "features/score_viewer/widgets/panel_icons.h"
#include "features/score_viewer/widgets/stepper_button.h"
#include "features/score_viewer/widgets/viewer_palette.h"
#include "shared/widgets/tappable.h"

namespace md {

// The tappable key name between the two buttons. Its public fields are plain data, so whoever
// changes them must call update() to have them drawn.
class KeyLabel : public Tappable {
public:
    KeyLabel(bool compact, QWidget* parent) : Tappable(parent), compact_(compact) {
        setObjectName(QStringLiteral("key-label"));
        setToolTip(QStringLiteral("Select Key"));
        setFixedSize(compact ? 36 : 40, compact ? 28 : 36);
    }
    QString name;
    bool accented = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QColor c = accented ? ViewerPalette::accent : QColor(Qt::white);
        if (compact_) {
            p.setPen(c);
            p.setFont(AppFonts::font(AppFonts::mono, 13, QFont::Bold));
            p.drawText(rect(), Qt::AlignCenter, name);
            return;
        }
        QFont caption = AppFonts::font(AppFonts::body, 8, QFont::Bold);
        caption.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        p.setFont(caption);
        p.setPen(ViewerPalette::grey);
        // The large label is 36 high: the caption takes 2..13 and the key name is centred in the
        // 23 pixels below.
        p.drawText(QRectF(0, 2, width(), 11), Qt::AlignCenter, QStringLiteral("KEY"));
        p.setPen(c);
        p.setFont(AppFonts::font(AppFonts::mono, 14, QFont::Bold));
        p.drawText(QRectF(0, 13, width(), height() - 13), Qt::AlignCenter, name);
    }

private:
    bool compact_;
};

TransposeStepper::TransposeStepper(PlaybackNotifier& playback, bool compact, QWidget* parent)
    : QWidget(parent), playback_(playback), compact_(compact) {
    setObjectName(QStringLiteral("transpose-stepper"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(2);
    const int size = compact ? 24 : 26;
    minus_ = new StepperButton(PanelIcon::minus, size, this);
    // Has to be set before refresh() runs, because setEnabledForTaps() copies the action into
    // onTap. Set later, it would leave the button dimmed and dead until the next refresh.
    minus_->action = [this] { tapMinus(); };
    label_ = new KeyLabel(compact, this);
    label_->onTap = [this] { openKeyMenu(); };
    plus_ = new StepperButton(PanelIcon::plus, size, this);
    plus_->action = [this] { tapPlus(); };
    row->addWidget(minus_);
    row->addWidget(label_);
    row->addWidget(plus_);
    refresh(playback_.state());
}

void TransposeStepper::refresh(const PlaybackState& s) {
    // Each direction is judged on its own, so at one end of the range just the button leading
    // further out is switched off.
    minus_->setEnabledForTaps(canTransposeDown(s.semitoneOffset));
    plus_->setEnabledForTaps(canTransposeUp(s.semitoneOffset));
    label_->name = s.transposedKeyName();
    // The accent marks any shift from the original key, up or down. An offset of 12 is accented
    // too, although it leads to the same pitch class.
    accented_ = s.semitoneOffset != 0;
    label_->accented = accented_;
    label_->update();
}

bool TransposeStepper::canStepDown() const {
    return minus_->enabledForTaps();
}
bool TransposeStepper::canStepUp() const {
    return plus_->enabledForTaps();
}

void TransposeStepper::tapMinus() {
    // Guards direct calls, which do not pass through the button's own switch. The permission dates
    // from the last refresh(), while the offset below is read from the notifier at the moment of
    // the tap.
    if (!canStepDown()) return;
    playback_.setSemitone(playback_.state().semitoneOffset - 1);
}

void TransposeStepper::tapPlus() {
    if (!canStepUp()) return;
    playback_.setSemitone(playback_.state().semitoneOffset + 1);
}

QString TransposeStepper::keyName() const {
    return label_->name;
}

QMenu* TransposeStepper::openKeyMenu() {
    const PlaybackState& s = playback_.state();
    QMenu* menu = makeDarkMenu(this, QStringLiteral("key-menu"));
    // Copied because the menu rows run later, when the state behind the reference may have
    // changed. A chosen key is then still worked out from the original key the menu was built for.
    const auto fifths = s.originalFifths;
    const auto mode = s.originalMode;
    QAction* current = nullptr;
    for (const KeyMenuEntry& e : keyMenuEntries(fifths, mode, s.semitoneOffset)) {
        auto* action =
            addMenuRow(menu, {QPixmap(), e.name, {}, e.current}, [this, e, fifths, mode] {
                playback_.setSemitone(semitoneForKey(e.pitchClass, fifths, mode));
            });
        if (e.current) current = action;
    }
    // Starts the highlight on the current key; if no entry is current, the null pointer leaves no
    // row highlighted.
    menu->setActiveAction(current);
    popupInWindow(menu, label_);
    return menu;
}

void TransposeStepper::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = compact_ ? 12 : 20;
    p.setPen(QPen(ViewerPalette::outline, 1));
    p.setBrush(ViewerPalette::box);
    // Inset by half a pixel so that the 1-pixel outline falls on whole pixels and is not cut at
    // the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace md
