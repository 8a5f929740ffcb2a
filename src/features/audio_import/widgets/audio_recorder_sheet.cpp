/*
 * Shows a recording as one of three stacked pages, starting, denied or recording, and ends with
 * the recorded bytes or nothing. The constructor builds the pages, subscribes to the
 * RecorderSession and starts it; from then on refresh() copies the session's state into the
 * widgets on each change. The session's result and the Close button both end in finish(), which
 * reports once. open() wraps this in a bottom sheet, turns the result into a QVariant for the
 * sheet's close function and back into optional bytes for the awaiting caller.
 */
#include "features/audio_import/widgets/audio_recorder_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/haptics.h"
#include "core/log.h"
#include "features/audio_import/data/crop/waveform_bars.h"
#include "features/audio_import/data/recording/qt_recorder.h"
#include "features/audio_import/widgets/import_style.h"
#include "shared/utils/adaptive_sheet.h"
#include "shared/widgets/spinner.h"

namespace md {

namespace st = importstyle;

namespace {
const QColor kRed = QColor::fromRgba(AppColors::red);
}

RecorderMeter::RecorderMeter(QWidget* parent)
    : QWidget(parent), pulse_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("recorderMeter"));
    setFixedSize(160, 160);
    // Runs for as long as the sheet is open; it only makes the meter redraw.
    pulse_->setStartValue(0.0);
    pulse_->setEndValue(1.0);
    pulse_->setDuration(900);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    pulse_->start();
}

void RecorderMeter::setLevel(double level) {
    level_ = level;
    update();
}

void RecorderMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // Level 0 gives a 100 px halo at opacity 0.1, level 1 a 148 px halo at 0.25, both within the
    // fixed 160 px widget. The solid disc is 84 px across, so an 8 px ring stays visible in
    // silence. A level above 1.25 would be cut off at the widget's edge.
    QColor halo = kRed;
    halo.setAlphaF(float(haloOpacity(level_)));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    const double r = haloDiameter(level_) / 2;
    p.drawEllipse(c, r, r);
    p.setBrush(kRed);
    p.drawEllipse(c, 42, 42);
    paintImportIcon(p, ImportIcon::mic, QRectF(c.x() - 16, c.y() - 16, 32, 32), Qt::white);
}

AudioRecorderSheet::AudioRecorderSheet(std::chrono::milliseconds maxDuration,
                                       RecorderSheetDeps deps, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AudioRecorderSheet"));
    std::shared_ptr<Recorder> recorder =
        deps.recorder ? deps.recorder() : std::make_shared<QtRecorder>();
    const QString folder = deps.folder.isEmpty() ? audioScratchFolder() : deps.folder;
    // A null timer source passed in deps falls back to the event loop's, as the recorder and
    // folder do to their own defaults.
    session_ =
        std::make_unique<RecorderSession>(std::move(recorder), maxDuration, folder,
                                          deps.timers ? deps.timers : TimerSource::eventLoop());
    // onClosed_ is still empty here; finish() looks it up when the result arrives.
    session_->setOnClosed([this](std::optional<QByteArray> result) { finish(std::move(result)); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 12, 24, 24);
    outer->setSpacing(12);
    auto* grab = new QWidget(this);
    grab->setFixedSize(40, 4);
    grab->setAttribute(Qt::WA_StyledBackground);
    grab->setObjectName(QStringLiteral("grabBar"));
    grab->setStyleSheet(
        QStringLiteral("#grabBar{background:rgba(255,255,255,0.25);border-radius:2px}"));
    outer->addWidget(grab, 0, Qt::AlignHCenter);
    // refresh() picks pages by index, so they must be added in this order: starting 0, denied 1,
    // recording 2.
    pages_ = new QStackedLayout;
    outer->addLayout(pages_);

    // Starting.
    auto* starting = new QWidget(this);
    auto* startingLayout = new QVBoxLayout(starting);
    startingLayout->addStretch(1);
    startingLayout->addWidget(new Spinner(36, QColor::fromRgba(AppColors::gold), starting), 0,
                              Qt::AlignCenter);
    startingLayout->addStretch(1);
    pages_->addWidget(starting);

    // Denied.
    auto* denied = new QWidget(this);
    auto* deniedLayout = new QVBoxLayout(denied);
    deniedLayout->setSpacing(10);
    deniedLayout->addWidget(new ImportBadge(ImportIcon::micOff, kRed, 72, 34, 0.15, denied), 0,
                            Qt::AlignHCenter);
    // The desktop grants every program the microphone: refused means none is there.
    auto* needed = st::label(QStringLiteral("No microphone found"), st::body(17, QFont::Bold),
                             Qt::white, denied);
    needed->setObjectName(QStringLiteral("noMicrophone"));
    needed->setAlignment(Qt::AlignCenter);
    deniedLayout->addWidget(needed);
    auto* enable =
        st::label(QStringLiteral("Connect a microphone to record live audio, then open the "
                                 "recorder again."),
                  st::body(13), st::kGrey, denied);
    enable->setObjectName(QStringLiteral("noMicrophoneHint"));
    enable->setAlignment(Qt::AlignCenter);
    enable->setWordWrap(true);
    deniedLayout->addWidget(enable);
    close_ = st::pillButton(QStringLiteral("Close"), std::nullopt,
                            QColor::fromRgba(AppColors::gold), denied);
    close_->setObjectName(QStringLiteral("closeRecorder"));
    connect(close_, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    deniedLayout->addWidget(close_);
    pages_->addWidget(denied);

    // Recording.
    auto* recording = new QWidget(this);
    auto* recLayout = new QVBoxLayout(recording);
    recLayout->setSpacing(8);
    meter_ = new RecorderMeter(recording);
    recLayout->addWidget(meter_, 0, Qt::AlignHCenter);
    elapsed_ = st::label({}, st::mono(40, QFont::Bold), Qt::white, recording);
    elapsed_->setObjectName(QStringLiteral("elapsed"));
    elapsed_->setAlignment(Qt::AlignCenter);
    recLayout->addWidget(elapsed_);
    status_ = st::label({}, st::body(13), st::kGrey, recording);
    status_->setObjectName(QStringLiteral("status"));
    status_->setAlignment(Qt::AlignCenter);
    recLayout->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cancel_ = st::pillButton(QStringLiteral("Cancel"), std::nullopt, Qt::white, recording,
                             st::ButtonKind::outlined);
    cancel_->setObjectName(QStringLiteral("cancelRecording"));
    use_ = st::pillButton(QStringLiteral("Use Recording"), ImportIcon::stop, kRed, recording);
    use_->setObjectName(QStringLiteral("useRecording"));
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(use_, 2);
    recLayout->addSpacing(8);
    recLayout->addLayout(buttons);
    pages_->addWidget(recording);

    // Cancel goes through the session, unlike Close, since a recording may be running.
    connect(cancel_, &QPushButton::clicked, this,
            [this] { fireAndForget(session_->cancel(), "AudioRecorder"); });
    connect(use_, &QPushButton::clicked, this, [this] {
        // The button's enabled state dates from the last refresh(), so the session is asked again
        // at the click.
        if (!session_->canTake()) return;
        // A failing haptic is logged and dropped, so it can't stop the recording from being taken.
        try {
            Haptics::instance().impact(Haptics::Impact::medium);
        } catch (const std::exception& e) {
            log::writeRaw(QStringLiteral("[AudioRecorder] haptic tap failed: ") + errorText(e));
        }
        fireAndForget(session_->takeRecording(), "AudioRecorder");
    });
    connect(session_.get(), &NotifierBase::changed, this, [this] { refresh(); });
    // The first refresh() sets the page and buttons before any signal arrives, and needs all the
    // widgets above. start() comes last, so its changes find both the connection and the pages.
    refresh();
    fireAndForget(session_->start(), "AudioRecorder");
}

AudioRecorderSheet::~AudioRecorderSheet() = default;

QString AudioRecorderSheet::viewName() const {
    const RecorderSheetState& s = session_->state();
    // Denied is tested first, so it wins if starting is set too; recording is the fallback when
    // neither is set.
    if (s.denied) return QStringLiteral("denied");
    if (s.starting) return QStringLiteral("starting");
    return QStringLiteral("recording");
}

QString AudioRecorderSheet::elapsedText() const {
    return RecorderSession::formatClock(session_->state().elapsed);
}

QString AudioRecorderSheet::statusText() const {
    return session_->statusLine();
}

void AudioRecorderSheet::refresh() {
    const RecorderSheetState& s = session_->state();
    const QString view = viewName();
    pages_->setCurrentIndex(view == QLatin1String("starting") ? 0
                            : view == QLatin1String("denied") ? 1
                                                              : 2);
    meter_->setLevel(s.level);
    elapsed_->setText(elapsedText());
    const QString status = statusText();
    status_->setText(status);
    // The countdown is recognised by the wording of statusLine(): a line such as "0:10 left" turns
    // red, anything else is grey. If that ending changes there, the red goes with it.
    const bool countingDown = status.endsWith(QLatin1String(" left"));
    status_->setStyleSheet(QStringLiteral("color:%1;background:transparent")
                               .arg(st::cssColor(countingDown ? kRed : st::kGrey)));
    // Cancel is blocked while the session is stopping; use_ follows canTake(), the same test its
    // click handler makes.
    cancel_->setEnabled(!s.stopping);
    use_->setEnabled(session_->canTake());
}

void AudioRecorderSheet::finish(std::optional<QByteArray> result) {
    // The first result wins and later ones are dropped. closed_ is set before the call, so a
    // callback that leads back here returns at once.
    if (closed_) return;
    closed_ = true;
    if (onClosed_) onClosed_(std::move(result));
}

void AudioRecorderSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.setBrush(QColor(0x0E, 0x18, 0x28));
    // The half-pixel inset keeps the 1 px border, centred on its path, inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
}

Task<std::optional<QByteArray>> AudioRecorderSheet::open(QWidget* context,
                                                         std::chrono::milliseconds maxDuration,
                                                         RecorderSheetDeps deps) {
    SheetOptions options;
    // The sheet paints its own rounded panel, so an opaque background would show behind its
    // corners.
    options.background = QColor(Qt::transparent);
    options.isScrollControlled = true;
    SheetBuilder builder = [maxDuration, deps](QWidget* parent, SheetClose close) -> QWidget* {
        auto* sheet = new AudioRecorderSheet(maxDuration, deps, parent);
        sheet->setMinimumHeight(420);
        // An empty recording is still a QByteArray variant, while nothing is an invalid one, so
        // the two stay apart below.
        sheet->setOnClosed([close](std::optional<QByteArray> bytes) {
            close(bytes ? QVariant(*bytes) : QVariant());
        });
        return sheet;
    };
    auto showing = showAdaptiveBottomSheet(context, builder, options);
    const QVariant result = co_await std::move(showing);
    // Anything but a QByteArray counts as nothing, such as the invalid variant sent when there are
    // no bytes.
    if (result.typeId() != QMetaType::QByteArray) co_return std::nullopt;
    co_return result.toByteArray();
}

}  // namespace md
