/*
 * Draws the tempo dial and runs the sheet that changes the tempo. The dial only shows the number
 * given to setBpm() and reports taps and long presses through onOpen. In the sheet, slider moves
 * and step taps go to the PlaybackNotifier, and its changed signal brings the result back through
 * follow(), which updates the readout and slider. The notifier therefore holds the one true tempo,
 * and follow() blocks the slider's signals so that this circle does not feed itself.
 */
#include "features/score_viewer/widgets/tempo_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

#include "core/theme/app_fonts.h"
#include "features/playback/playback_notifier.h"
#include "features/score_viewer/data/playback_controls.h"
#include "features/score_viewer/widgets/viewer_palette.h"
#include "shared/utils/adaptive_sheet.h"

namespace md {

TempoDial::TempoDial(bool compact, QWidget* parent) : Tappable(parent), compact_(compact) {
    setObjectName(QStringLiteral("tempo-dial"));
    setAccessibleName(QStringLiteral("Tempo"));
    longPress_.setSingleShot(true);
    longPress_.setInterval(500);
    // Fires while the button is still held down. The flag tells mouseReleaseEvent() that this
    // press has already opened the sheet.
    connect(&longPress_, &QTimer::timeout, this, [this] {
        longPressed_ = true;
        if (onOpen) onOpen();
    });
    onTap = [this] {
        if (onOpen) onOpen();
    };
    // sizeHint() depends on compact_, which the initializer list has set by now.
    setFixedSize(sizeHint());
}

QSize TempoDial::sizeHint() const {
    return compact_ ? QSize(84, 40) : QSize(118, 48);
}

void TempoDial::setBpm(int bpm) {
    // An unchanged tempo causes no repaint, so callers may pass the current value as often as they
    // like.
    if (bpm == bpm_) return;
    bpm_ = bpm;
    update();
}

void TempoDial::mousePressEvent(QMouseEvent* e) {
    // Clears a flag left by an earlier press whose release did not arrive here; otherwise the next
    // short tap would be swallowed.
    longPressed_ = false;
    if (e->button() == Qt::LeftButton) longPress_.start();
    Tappable::mousePressEvent(e);
}

void TempoDial::mouseReleaseEvent(QMouseEvent* e) {
    longPress_.stop();
    // After a long press the release is kept from Tappable, so the same press does not also count
    // as a tap and call onOpen twice. Held for 600 ms, the timer opens at 500 ms and the release
    // ends here; held for 200 ms, the timer is stopped and Tappable gets the release.
    if (longPressed_) {
        longPressed_ = false;
        e->accept();
        return;
    }
    Tappable::mouseReleaseEvent(e);
}

void TempoDial::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = compact_ ? 12 : 20;
    p.setPen(QPen(ViewerPalette::outline, 1));
    p.setBrush(ViewerPalette::box);
    // The half-pixel inset centres the 1-pixel outline on whole pixels, which keeps it sharp and
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    const double ring = compact_ ? 28 : 32;
    const double stroke = compact_ ? 2 : 3;
    // A pen draws half its width on either side of the path, so the box is inset by half the
    // stroke. In the large dial, 48 high with ring 32 and stroke 3, the box starts at (9.5, 9.5)
    // with side 29, and the painted ring covers 8 to 40 both ways.
    const QRectF ringBox(8 + stroke / 2, (height() - ring) / 2 + stroke / 2, ring - stroke,
                         ring - stroke);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ViewerPalette::outline, stroke, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(ringBox);
    const double fraction = tempoRingFraction(bpm_);
    if (fraction > 0) {
        p.setPen(QPen(ViewerPalette::accent, stroke, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc thus starts at twelve o'clock and the minus sign makes it run clockwise: a fraction
        // of 0.5 gives a span of -2880, ending at six o'clock.
        p.drawArc(ringBox, 90 * 16, -int(std::round(fraction * 360 * 16)));
    }
    p.setPen(Qt::white);
    p.setFont(AppFonts::font(AppFonts::mono, compact_ ? 9 : 10, QFont::Bold));
    p.drawText(ringBox, Qt::AlignCenter, QString::number(bpm_));

    // The text starts 8 pixels after the ring: at 48 in the large dial and 44 in the compact one.
    const double textX = 8 + ring + 8;
    if (compact_) {
        p.setPen(ViewerPalette::grey);
        p.setFont(AppFonts::font(AppFonts::body, 11, QFont::DemiBold));
        p.drawText(QRectF(textX, 0, width() - textX, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("BPM"));
    } else {
        QFont caption = AppFonts::font(AppFonts::body, 10, QFont::Bold);
        caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        p.setFont(caption);
        p.setPen(ViewerPalette::accent);
        // The two lines meet around the middle: at height 48 the caption sits at the bottom of
        // 9..24 and the unit at the top of 25..40.
        p.drawText(QRectF(textX, height() / 2 - 15, width() - textX, 15),
                   Qt::AlignBottom | Qt::AlignLeft, QStringLiteral("TEMPO"));
        p.setFont(AppFonts::font(AppFonts::body, 11));
        p.setPen(ViewerPalette::grey);
        p.drawText(QRectF(textX, height() / 2 + 1, width() - textX, 15),
                   Qt::AlignTop | Qt::AlignLeft, QStringLiteral("BPM"));
    }
}

namespace {
// A boxed text button for one tempo step. Its object name includes the label, as in
// "tempo-step-+10", so each step can be found by name.
class StepButton : public Tappable {
public:
    StepButton(const QString& label, QWidget* parent) : Tappable(parent), label_(label) {
        setObjectName(QStringLiteral("tempo-step-") + label);
        setAccessibleName(label);
        setFixedSize(48, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ViewerPalette::outline, 1));
        p.setBrush(ViewerPalette::box);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.setPen(Qt::white);
        p.setFont(AppFonts::font(AppFonts::mono, 13, QFont::DemiBold));
        p.drawText(rect(), Qt::AlignCenter, label_);
    }

private:
    QString label_;
};

// Writes the sign by hand because QString::number() gives no plus: 10 becomes "+10" and -5 becomes
// "-5".
QString stepLabel(int step) {
    return (step > 0 ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(std::abs(step));
}
}  // namespace

TempoSheet::TempoSheet(PlaybackNotifier& playback, QWidget* parent)
    : QWidget(parent), playback_(playback) {
    setObjectName(QStringLiteral("tempo-sheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 24);
    column->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Adjust Tempo"), this);
    title->setFont(AppFonts::font(AppFonts::display, 18, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: white;"));
    column->addWidget(title);
    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("tempo-readout"));
    readout_->setFont(AppFonts::font(AppFonts::mono, 34, QFont::Bold));
    readout_->setStyleSheet(QStringLiteral("color: #F3C969;"));
    readout_->setAlignment(Qt::AlignCenter);
    column->addWidget(readout_);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("tempo-slider"));
    // Setting the range can move the slider from its initial 0 to the minimum and emit
    // valueChanged. This has to come before the connection below, or building the sheet would send
    // a tempo.
    slider_->setRange(kMinBpm, kMaxBpm);
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    slider_->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: #1E2E48; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: #F3C969; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: #F3C969; width: 18px; margin: -7px 0; "
        "border-radius: 9px; }"));
    column->addWidget(slider_);
    connect(slider_, &QSlider::valueChanged, this, [this](int value) { playback_.setBpm(value); });

    auto* steps = new QHBoxLayout;
    steps->setSpacing(8);
    for (int step : kTempoSteps) {
        // The wider gap goes in front of +1 and separates the lowering steps from the raising
        // ones, as long as +1 is the first positive entry of kTempoSteps.
        if (step == 1) steps->addSpacing(16);
        auto* b = new StepButton(stepLabel(step), this);
        b->onTap = [this, step] { tapStep(step); };
        steps->addWidget(b);
    }
    column->addLayout(steps);
    connect(&playback_, &NotifierBase::changed, this, &TempoSheet::follow);
    // Fills the readout and slider for the first time; until then the label is empty and the
    // slider shows no real tempo.
    follow();
}

QString TempoSheet::readout() const {
    return readout_->text();
}

void TempoSheet::tapStep(int step) {
    // Steps from the notifier's tempo, not from the slider's position, which is limited to the
    // slider's range. The display changes only when the notifier reports back.
    playback_.setBpm(steppedTempo(playback_.state().bpm, step));
}

// The readout shows the tempo as it is, while the slider can only stand within its range. At 260
// the text would read "260 BPM" with the slider at its maximum; without the blocker, that move
// would send the maximum back as a new tempo.
void TempoSheet::follow() {
    const int bpm = playback_.state().bpm;
    readout_->setText(QString::number(bpm) + QStringLiteral(" BPM"));
    // Showing a tempo must never send one.
    const QSignalBlocker quiet(slider_);
    slider_->setValue(tempoSliderPosition(bpm));
}

// The lambda is a coroutine that outlives this call, so it captures nothing: captures would die
// with the lambda object, while parameters are copied into the coroutine's frame. The notifier
// travels as a pointer and has to outlive the sheet.
void showTempoSheet(QWidget* context, PlaybackNotifier& playback) {
    SheetOptions options;
    options.background = ViewerPalette::panel;
    options.shape = SheetShape{24, 24, 0, 0};
    fireAndForget(
        [](QWidget* context, PlaybackNotifier* playback, SheetOptions options) -> Task<> {
            // Named first: a temporary inside co_await is destroyed twice by GCC 12.
            SheetBuilder builder = [playback](QWidget* parent, SheetClose) {
                return new TempoSheet(*playback, parent);
            };
            auto shown = showAdaptiveBottomSheet(context, std::move(builder), options);
            co_await std::move(shown);
        }(context, &playback, options),
        "ScoreViewer");
}

}  // namespace md
