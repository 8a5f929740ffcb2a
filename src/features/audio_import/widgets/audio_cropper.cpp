/*
 * Draws the crop panel and passes mouse input to its AudioCropperSession, which holds the
 * selection, the playhead and the playing state. The session's changed signal comes back to
 * CropWaveformArea, which repaints from a snapshot, and to AudioCropper, which rewrites the labels
 * and enabled states. The widgets don't change the selection themselves. The constructor builds
 * the child widgets before the first refresh() and starts loading last.
 */
#include "features/audio_import/widgets/audio_cropper.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "features/audio_import/widgets/import_style.h"
#include "shared/widgets/tappable.h"

namespace md {

namespace st = importstyle;

// A round accent-coloured button that shows pause while playing and play otherwise. It doesn't
// flip its own icon on a tap: the tap goes to the session, and refresh() sets the icon from the
// session's state.
class PlayButton : public Tappable {
public:
    PlayButton(QColor accent, QWidget* parent) : Tappable(parent), accent_(accent) {
        setObjectName(QStringLiteral("cropPlay"));
        setFixedSize(42, 42);
    }
    void setPlaying(bool playing) {
        if (playing == playing_) return;
        playing_ = playing;
        update();
    }
    bool playing() const { return playing_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(accent_);
        p.drawEllipse(rect());
        paintImportIcon(p, playing_ ? ImportIcon::pause : ImportIcon::play, QRectF(11, 11, 20, 20),
                        QColor::fromRgba(AppColors::ink));
    }

private:
    QColor accent_;
    bool playing_ = false;
};

CropWaveformArea::CropWaveformArea(AudioCropperSession& session, QColor accent, QWidget* parent)
    : QWidget(parent), session_(session), accent_(accent), fade_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("cropWaveform"));
    setFixedHeight(kHeight);
    setMinimumWidth(120);
    setCursor(Qt::PointingHandCursor);
    fade_->setDuration(250);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        opacity_ = v.toDouble();
        update();
    });
    connect(&session_, &NotifierBase::changed, this, [this] { onState(); });
    // Gives the first paint a snapshot and onState() something to compare with.
    last_ = paintInput();
}

CropPaintInput CropWaveformArea::paintInput() const {
    const CropperState& s = session_.state();
    return {s.bars,
            s.selection.start,
            s.selection.end,
            s.selection.playheadFraction(),
            s.showsPlayhead(),
            accent_};
}

void CropWaveformArea::onState() {
    const bool loading = session_.state().loading;
    // wasLoading_ starts true, so the end of the first load fades the waveform from 0.4 to 1.0 in
    // 250 ms. Starting at the current opacity_ avoids a jump if a fade is still running.
    if (wasLoading_ && !loading) {
        fade_->setStartValue(opacity_);
        fade_->setEndValue(1.0);
        fade_->start();
    }
    wasLoading_ = loading;
    const CropPaintInput next = paintInput();
    if (next == last_) return;  // repaint only when an input changed
    // paintEvent() draws last_, not the session, so the snapshot must be stored for the repaint to
    // show the change.
    last_ = next;
    update();
}

void CropWaveformArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(opacity_);
    paintCropWaveform(p, size(), last_);
}

void CropWaveformArea::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    session_.down(e->position().x(), width());
}

void CropWaveformArea::mouseMoveEvent(QMouseEvent* e) {
    // A move event has no single button, so the held buttons are tested. Qt keeps sending moves to
    // the pressed widget while the button is down, so x can be below 0 or beyond width().
    if (e->buttons() & Qt::LeftButton) session_.move(e->position().x(), width());
}

void CropWaveformArea::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) session_.up();
}

AudioCropper::AudioCropper(QList<QByteArray> audios, QColor accent, QString title,
                           std::optional<QString> fileName,
                           std::function<void(CropRange)> onCropChanged, AudioCropperDeps deps,
                           QWidget* parent)
    : QWidget(parent)
    , session_(std::make_unique<AudioCropperSession>(std::move(audios), std::move(fileName),
                                                     std::move(deps)))
    , title_(std::move(title))
    , accent_(accent) {
    setObjectName(QStringLiteral("AudioCropper"));
    session_->setOnCropChanged(std::move(onCropChanged));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto* head = new QHBoxLayout;
    auto* titleLabel = st::label(title_, st::body(14, QFont::Bold), Qt::white, this);
    titleLabel->setObjectName(QStringLiteral("cropTitle"));
    head->addWidget(titleLabel, 1);
    head->addWidget(new ImportIconView(ImportIcon::scissors, st::kGrey, 14, this));
    selection_ = st::label({}, st::mono(12), st::kGrey, this);
    selection_->setObjectName(QStringLiteral("cropSelection"));
    head->addWidget(selection_);
    column->addLayout(head);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    play_ = new PlayButton(accent_, this);
    play_->onTap = [this] { session_->togglePlay(); };
    row->addWidget(play_);
    area_ = new CropWaveformArea(*session_, accent_, this);
    row->addWidget(area_, 1);
    column->addLayout(row);

    auto* times = new QHBoxLayout;
    start_ = st::label({}, st::mono(11), st::kGrey, this);
    start_->setObjectName(QStringLiteral("cropStart"));
    end_ = st::label({}, st::mono(11), st::kGrey, this);
    end_->setObjectName(QStringLiteral("cropEnd"));
    times->addWidget(start_);
    times->addStretch(1);
    times->addWidget(end_);
    column->addLayout(times);
    unreadable_ = st::label(QStringLiteral("This audio cannot be read. Choose another file."),
                            st::body(13, QFont::Bold), QColor(0xF2, 0x8B, 0x82), this);
    unreadable_->setObjectName(QStringLiteral("cropUnreadable"));
    // The session's unplayable message is shown here too; plain text keeps any markup in it from
    // being rendered.
    unreadable_->setTextFormat(Qt::PlainText);
    unreadable_->hide();
    column->addWidget(unreadable_);

    connect(session_.get(), &NotifierBase::changed, this, [this] { refresh(); });
    // refresh() uses the labels, play_ and area_ without null checks, so it may run only once they
    // exist. Loading comes last so that its changes find a complete panel.
    refresh();
    fireAndForget(session_->load(), "AudioCropper");
}

AudioCropper::~AudioCropper() = default;

// Both ends become times before the subtraction, so ends at 10 s and 25 s give a length of 15 s.
QString AudioCropper::selectionText() const {
    const CropSelection& s = session_->state().selection;
    return QStringLiteral("Selection ") +
           formatCropTime(s.fractionToDuration(s.end) - s.fractionToDuration(s.start));
}

QString AudioCropper::startText() const {
    const CropSelection& s = session_->state().selection;
    return formatCropTime(s.fractionToDuration(s.start));
}

QString AudioCropper::endText() const {
    const CropSelection& s = session_->state().selection;
    return formatCropTime(s.fractionToDuration(s.end));
}

void AudioCropper::refresh() {
    selection_->setText(selectionText());
    start_->setText(startText());
    end_->setText(endText());
    play_->setPlaying(session_->state().playing);
    const bool unreadable = session_->state().unreadable;
    const QString& unplayable = session_->state().unplayable;
    // unreadable wins over an unplayable message. With unreadable set, both play and the waveform
    // are disabled; with only a message, play is disabled but the range can still be dragged. With
    // neither, the default text is set but stays hidden.
    unreadable_->setText(unreadable || unplayable.isEmpty()
                             ? QStringLiteral("This audio cannot be read. Choose another file.")
                             : unplayable);
    unreadable_->setVisible(unreadable || !unplayable.isEmpty());
    play_->setEnabled(!unreadable && unplayable.isEmpty());
    area_->setEnabled(!unreadable);
}

void AudioCropper::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 22), 1));
    p.setBrush(QColor(255, 255, 255, 10));
    // A 1 px pen is centred on its path; the half-pixel inset keeps the whole border inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

}  // namespace md
