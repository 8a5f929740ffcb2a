/*
 * Shows the playback controls of the score viewer and passes taps and drags on to the playback and
 * viewer notifiers. A change in either notifier leads to onChange, which takes a snapshot of the
 * shown values, rebuilds the child widgets when a different set of them is needed, then writes the
 * values into them. The builders and refresh read that snapshot, so it must be stored before they
 * run, and a build must be followed by a refresh because new widgets hold no playback values yet.
 * The tall and the landscape arrangement share button names, so one wiring step serves both.
 */
#include "features/score_viewer/widgets/playback_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>

#include "core/theme/app_fonts.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/playback/playback_notifier.h"
#include "features/score_viewer/data/playback_controls.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "features/score_viewer/widgets/audio_mode_selector.h"
#include "features/score_viewer/widgets/deck_icon_button.h"
#include "features/score_viewer/widgets/instrument_picker.h"
#include "features/score_viewer/widgets/more_options_sheet.h"
#include "features/score_viewer/widgets/tempo_controls.h"
#include "features/score_viewer/widgets/transpose_stepper.h"
#include "features/score_viewer/widgets/viewer_palette.h"

namespace md {

// `size` is the diameter of the disc, not of the widget, and `iconSize` is the side of the square
// the icon is drawn in. The accessible name starts as Play and later changes only together with
// the flag in setPlaying.
PlayDisc::PlayDisc(int size, int iconSize, QWidget* parent)
    : QWidget(parent), disc_(size), icon_(iconSize) {
    setObjectName(QStringLiteral("play-pause"));
    setAccessibleName(QStringLiteral("Play"));
    setCursor(Qt::PointingHandCursor);
    // Room for the glow around the disc.
    setFixedSize(size + 12, size + 12);
}

// The early return matters because refresh calls this on every change, including each new measure,
// while the disc needs repainting only when playing starts or stops.
void PlayDisc::setPlaying(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    update();
}

// Acts on release, so a press can be abandoned by dragging off before letting go. The test is
// against the square widget, so the glow margin and the corners outside the disc count as well.
void PlayDisc::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

void PlayDisc::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    if (playing_) {
        // Six translucent circles lie on top of each other, so the glow fades outwards. For a disc
        // of 60 the radii run from 36 down to 31: the outer edge gets one layer of about 0.067
        // alpha, and the rim of the disc gets all six, about 0.34 together. The largest radius
        // just fits the 72 pixel widget.
        for (int i = 6; i >= 1; --i) {
            QColor glow = ViewerPalette::accent;
            glow.setAlphaF(0.4f / 6.0f);
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(c, disc_ / 2.0 + i, disc_ / 2.0 + i);
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ViewerPalette::accent);
    p.drawEllipse(c, disc_ / 2.0, disc_ / 2.0);
    paintPanelIcon(p, playing_ ? PanelIcon::pause : PanelIcon::play,
                   QRectF(c.x() - icon_ / 2.0, c.y() - icon_ / 2.0, icon_, icon_),
                   ViewerPalette::darkText);
}

// The notifiers are used through plain pointers in callbacks for as long as the panel lives, so
// they must outlive it. The closing onChange finds nothing built yet and so makes the first
// layout.
PlaybackPanel::PlaybackPanel(ViewerControlsDeps deps, bool isLandscape, bool isRollMode,
                             QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), isLandscape_(isLandscape), isRollMode_(isRollMode) {
    setObjectName(QStringLiteral("playback-panel"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    connect(deps_.playback, &NotifierBase::changed, this, &PlaybackPanel::onChange);
    connect(deps_.viewer, &NotifierBase::changed, this, &PlaybackPanel::onChange);
    onChange();
}

void PlaybackPanel::setFlags(bool isLandscape, bool isRollMode) {
    if (isLandscape == isLandscape_ && isRollMode == isRollMode_) return;
    isLandscape_ = isLandscape;
    isRollMode_ = isRollMode;
    // Neither flag is part of the snapshot, so onChange would see no difference and return early.
    // Clearing builtFor_ gets past that check and forces a build.
    builtFor_.reset();
    onChange();
}

// Whatever the panel is to show must be included here: onChange compares whole snapshots, and a
// value left out would not trigger a refresh when it alone changes.
PlaybackPanel::Shown PlaybackPanel::read() const {
    const PlaybackState& s = deps_.playback->state();
    return Shown{s.currentMeasure,
                 s.isPlaying,
                 s.isLooping,
                 s.instrument,
                 s.bpm,
                 s.semitoneOffset,
                 s.audioMode,
                 s.hasAudio,
                 s.hasStems,
                 s.originalFifths,
                 s.originalMode,
                 deps_.playback->totalMeasures(),
                 deps_.viewer->state().isPianoVisible};
}

// Notifiers also report changes that do not concern the panel, and those end at the comparison. A
// score going from 0 to 32 measures rebuilds, since the slider has to appear; going from 32 to 40
// only refreshes its range.
void PlaybackPanel::onChange() {
    const Shown now = read();
    if (shown_ && *shown_ == now && builtFor_) return;
    shown_ = now;
    // The layout changes only with what is shown at all; values are set in place
    // so a slider being dragged stays under the pointer.
    const bool layoutChanged = !builtFor_ || builtFor_->hasAudio != now.hasAudio ||
                               builtFor_->hasStems != now.hasStems ||
                               (builtFor_->totalMeasures > 0) != (now.totalMeasures > 0);
    if (layoutChanged) build();
    refresh();
}

// Buttons are looked up by object name instead of being kept as members, so a name must match in
// the builders, in build and in refresh. Gives null before the first build or when the current
// layout has no such button.
DeckIconButton* PlaybackPanel::button(const QString& name) const {
    return content_ ? content_->findChild<DeckIconButton*>(name) : nullptr;
}

// The button is a child of content_ and is deleted with it, so content_ must already exist when
// this is called.
DeckIconButton* PlaybackPanel::makeButton(const QString& name, int icon, const QString& tooltip) {
    const double size = isLandscape_ ? 36 : 44;
    const double iconSize = isLandscape_ ? 18 : 20;
    auto* b = new DeckIconButton(PanelIcon(icon), tooltip, size, iconSize, content_);
    b->setObjectName(name);
    return b;
}

// Replaces all the controls and wires the actions that do not depend on the current measure; those
// that do are set in refresh. Stop, loop and the disc are used without a null check, so both
// layouts have to create them.
void PlaybackPanel::build() {
    ++builds_;
    builtFor_ = shown_;
    delete content_;
    // These point at children just deleted with content_. The builders set only the ones their
    // layout has, and refresh takes a non-null pointer to mean the widget exists, so a stale one
    // would dangle.
    disc_ = nullptr;
    slider_ = nullptr;
    currentLabel_ = lastLabel_ = nullptr;
    selector_ = nullptr;
    dial_ = nullptr;
    stepper_ = nullptr;
    instrument_ = nullptr;
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    if (isLandscape_) {
        buildDeck();
    } else {
        buildTall();
    }
    PlaybackNotifier* playback = deps_.playback;
    ScoreViewerNotifier* viewer = deps_.viewer;
    button(QStringLiteral("stop"))->setAction([playback] { playback->stop(); });
    button(QStringLiteral("loop"))->setAction([playback] { playback->toggleLoop(); });
    // Looks at the playback state at the moment of the tap, not at the flag the disc was last
    // painted with.
    disc_->onTap = [playback] {
        if (playback->state().isPlaying) {
            playback->pause();
        } else {
            playback->play();
        }
    };
    if (auto* more = button(QStringLiteral("more-options")))
        more->setAction([this] { showMoreOptionsSheet(); });
    if (auto* keys = button(QStringLiteral("keyboard-toggle")))
        keys->setAction([viewer] { viewer->setPianoVisible(!viewer->state().isPianoVisible); });
    if (auto* minimise = button(QStringLiteral("minimize")))
        minimise->setAction([viewer] { viewer->setPlayerMinimized(true); });
    dial_->onOpen = [this] { showTempoSheet(); };
    // Only the tall layout and the deck with at least one measure have a slider. Any unblocked
    // value change seeks, which is why refresh silences the slider before moving it.
    if (slider_) {
        connect(slider_, &QSlider::valueChanged, this,
                [playback](int value) { playback->skipToMeasure(sliderMeasure(value)); });
    }
    if (selector_)
        selector_->onSelected = [playback](PlaybackAudioMode m) { playback->setAudioMode(m); };
    // A child added to a parent that is already visible is not shown at once by Qt, so a rebuild
    // on screen needs this call.
    content_->show();
    update();
}

namespace {
// The page step is one measure in place of the Qt default of ten, and without focus the slider
// takes no arrow keys. In the style, the handle reaches 5 pixels beyond the 4 pixel groove on both
// sides: 4 + 2 * 5 = 14 high, equal to its width, so a radius of 7 makes it round.
QSlider* makeMeasureSlider(QWidget* parent) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QStringLiteral("measure-slider"));
    s->setSingleStep(1);
    s->setPageStep(1);
    s->setFocusPolicy(Qt::NoFocus);
    s->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: #1E2E48; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: #F3C969; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: #F3C969; width: 14px; margin: -5px 0; "
        "border-radius: 7px; }"));
    return s;
}
// The colour goes into the style sheet as #RRGGBB, so an alpha value in `color` would be lost.
QLabel* measureText(QWidget* parent, const QString& name, const QColor& color, bool bold) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFont(AppFonts::font(AppFonts::mono, 12, bold ? QFont::Bold : QFont::Normal));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return l;
}
}  // namespace

void PlaybackPanel::buildTall() {
    const Shown& s = *shown_;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(0);
    if (s.hasAudio) {
        selector_ = new AudioModeSelector(false, content_);
        column->addWidget(selector_);
        column->addSpacing(16);
    }
    // This condition and the one for the selector must stay in step with layoutChanged in
    // onChange; otherwise a widget would not appear or vanish when its condition flips.
    if (s.totalMeasures > 0) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        currentLabel_ =
            measureText(content_, QStringLiteral("measure-current"), ViewerPalette::accent, true);
        slider_ = makeMeasureSlider(content_);
        lastLabel_ =
            measureText(content_, QStringLiteral("measure-last"), ViewerPalette::grey, false);
        row->addWidget(currentLabel_);
        row->addWidget(slider_, 1);
        row->addWidget(lastLabel_);
        column->addLayout(row);
        column->addSpacing(12);
    }
    auto* transport = new QHBoxLayout;
    transport->addWidget(
        makeButton(QStringLiteral("stop"), int(PanelIcon::stop), QStringLiteral("Stop Playback")));
    // Equal stretches on both sides keep the disc group in the middle, with stop at the left edge
    // and loop at the right.
    transport->addStretch(1);
    transport->addWidget(makeButton(QStringLiteral("previous"), int(PanelIcon::previous),
                                    QStringLiteral("Previous Measure")));
    transport->addSpacing(10);
    disc_ = new PlayDisc(60, 32, content_);
    transport->addWidget(disc_);
    transport->addSpacing(10);
    transport->addWidget(
        makeButton(QStringLiteral("next"), int(PanelIcon::next), QStringLiteral("Next Measure")));
    transport->addStretch(1);
    transport->addWidget(
        makeButton(QStringLiteral("loop"), int(PanelIcon::loop), QStringLiteral("Toggle Loop")));
    column->addLayout(transport);
    column->addSpacing(20);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    dial_ = new TempoDial(false, content_);
    bottom->addWidget(dial_);
    // In roll mode the toggle is left out, so code that looks it up has to accept null.
    if (!isRollMode_)
        bottom->addWidget(makeButton(QStringLiteral("keyboard-toggle"), int(PanelIcon::keyboard),
                                     QStringLiteral("Toggle Virtual Piano")));
    bottom->addStretch(1);
    stepper_ = new TransposeStepper(*deps_.playback, false, content_);
    bottom->addWidget(stepper_);
    bottom->addWidget(makeButton(QStringLiteral("more-options"), int(PanelIcon::more),
                                 QStringLiteral("More Options")));
    column->addLayout(bottom);
}

// One row for landscape. Unlike the tall layout it has no measure labels, but it adds the
// instrument menu and the minimise button.
void PlaybackPanel::buildDeck() {
    const Shown& s = *shown_;
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);
    dial_ = new TempoDial(true, content_);
    row->addWidget(dial_);
    row->addWidget(
        makeButton(QStringLiteral("stop"), int(PanelIcon::stop), QStringLiteral("Stop")));
    row->addWidget(makeButton(QStringLiteral("previous"), int(PanelIcon::previous),
                              QStringLiteral("Previous Measure")));
    disc_ = new PlayDisc(44, 24, content_);
    row->addWidget(disc_);
    row->addWidget(
        makeButton(QStringLiteral("next"), int(PanelIcon::next), QStringLiteral("Next Measure")));
    row->addWidget(
        makeButton(QStringLiteral("loop"), int(PanelIcon::loop), QStringLiteral("Toggle Loop")));
    if (s.totalMeasures >= 1) {
        slider_ = makeMeasureSlider(content_);
        row->addWidget(slider_, 1);
    } else {
        // Takes the slider's place as the part that grows, so the controls after it stay at the
        // right edge.
        row->addStretch(1);
    }
    if (s.hasAudio) {
        selector_ = new AudioModeSelector(true, content_);
        row->addWidget(selector_);
    }
    stepper_ = new TransposeStepper(*deps_.playback, true, content_);
    row->addWidget(stepper_);
    PlaybackNotifier* playback = deps_.playback;
    instrument_ = new InstrumentMenuButton(
        s.instrument, [playback](Instrument i) { playback->setInstrument(i); }, content_);
    row->addWidget(instrument_);
    if (!isRollMode_)
        row->addWidget(makeButton(QStringLiteral("keyboard-toggle"), int(PanelIcon::keyboard),
                                  QStringLiteral("Toggle Virtual Piano")));
    row->addWidget(makeButton(QStringLiteral("more-options"), int(PanelIcon::more),
                              QStringLiteral("More Options")));
    row->addWidget(makeButton(QStringLiteral("minimize"), int(PanelIcon::arrowDown),
                              QStringLiteral("Minimize Controls")));
}

// Writes the snapshot into the existing widgets without replacing them. It needs a finished build,
// since previous, next, loop, the disc, the dial and the stepper are used unchecked.
void PlaybackPanel::refresh() {
    ++refreshes_;
    const Shown& s = *shown_;
    PlaybackNotifier* playback = deps_.playback;
    const int current = s.currentMeasure;
    auto* previous = button(QStringLiteral("previous"));
    // The action holds the measure by value, so it has to be set anew whenever the measure
    // changes. At measure 5 it goes to 4 and its counterpart to 6; where there is nowhere to go
    // the action is null.
    previous->setAction(
        canGoToPreviousMeasure(current)
            ? std::function<void()>([playback, current] { playback->skipToMeasure(current - 1); })
            : nullptr);
    auto* next = button(QStringLiteral("next"));
    next->setAction(
        canGoToNextMeasure(current, s.totalMeasures)
            ? std::function<void()>([playback, current] { playback->skipToMeasure(current + 1); })
            : nullptr);
    button(QStringLiteral("loop"))->setActive(s.isLooping);
    if (auto* keys = button(QStringLiteral("keyboard-toggle"))) keys->setActive(s.isPianoVisible);
    disc_->setPlaying(s.isPlaying);
    if (slider_) {
        // Setting the range or the value emits valueChanged, which is connected to skipToMeasure.
        // Without the blocker, playback moving on by itself would come back as a seek.
        const QSignalBlocker quiet(slider_);
        // The range goes first because QSlider limits a value to its current range: measure 120
        // set while the range is still the default 0 to 99 would end at 99. A slider exists only
        // with a positive total, so the clamp bounds are in order.
        slider_->setRange(0, s.totalMeasures);
        slider_->setValue(std::clamp(current, 0, s.totalMeasures));
    }
    if (currentLabel_) currentLabel_->setText(measureLabel(current));
    if (lastLabel_) lastLabel_->setText(measureLabel(s.totalMeasures));
    if (selector_) selector_->set(s.audioMode, s.hasStems);
    dial_->setBpm(s.bpm);
    stepper_->refresh(playback->state());
    if (instrument_) instrument_->setInstrument(s.instrument);
    update();
}

void PlaybackPanel::showTempoSheet() {
    // The qualifier is needed: inside the class the plain name finds this member, which takes no
    // arguments, and hides the free function.
    md::showTempoSheet(this, *deps_.playback);
}

void PlaybackPanel::showMoreOptionsSheet() {
    md::showMoreOptionsSheet(this, deps_);
}

void PlaybackPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isLandscape_) {
        p.fillRect(rect(), ViewerPalette::panel);
        p.fillRect(QRectF(0, 0, width(), 1), ViewerPalette::outline);
        return;
    }
    QColor bg = ViewerPalette::panel;
    bg.setAlphaF(0.95f);
    // Joined to the keyboard above it: square top, no rule.
    const bool joined = shown_ && shown_->isPianoVisible && !isRollMode_;
    if (joined) {
        p.fillRect(rect(), bg);
        return;
    }
    QPainterPath path;
    const QRectF r = rect();
    const double radius = 24;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    // Qt measures angles counter-clockwise from three o'clock, so starting at 180 and sweeping -90
    // runs from the left edge up to the top. The right corner goes from 90 down to 0.
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    p.fillPath(path, bg);
    // The outline is a separate open path, so the sides and bottom get no line. It is inset by
    // 0.75, half the 1.5 pen width, which keeps the stroke from being cut off at the widget edge.
    QPainterPath top;
    top.moveTo(r.left() + 0.75, r.top() + radius);
    top.arcTo(QRectF(r.left() + 0.75, r.top() + 0.75, 2 * radius, 2 * radius), 180, -90);
    top.lineTo(r.right() - radius - 0.75, r.top() + 0.75);
    top.arcTo(QRectF(r.right() - 2 * radius - 0.75, r.top() + 0.75, 2 * radius, 2 * radius), 90,
              -90);
    p.setPen(QPen(ViewerPalette::outline, 1.5));
    p.drawPath(top);
}

}  // namespace md
