#include "features/library/ui/video_export_sheet.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "core/outside_file.h"
#include "core/theme/app_fonts.h"
#include "features/library/video_export/hands_webgl_check.h"
#include "features/omr/providers/omr_notifier.h"
#include "features/playback/midi_service.h"
#include "features/playback/playback_notifier.h"
#include "features/playback/wav_writer.h"
#include "features/score_viewer/providers/score_viewer_notifier.h"
#include "hive/hive_service.h"
#include "shared/utils/asset_bundle.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/tappable.h"

namespace md {
namespace {

constexpr char kLog[] = "VideoExportSheet";
const QString kHandsChoiceKey = QStringLiteral("video_export_hands");
const QString kGenericFailure = QStringLiteral("Video export failed. Please try again.");

QColor accent() {
    return QColor::fromRgba(kVideoSheetAccent);
}

// One option of a selector or a chip: a rounded card with a label and an
// optional second line, outlined in the accent when chosen.
class ChoiceCard : public Tappable {
public:
    ChoiceCard(QString label, QString detail, bool chosen, bool enabled, int height,
               QWidget* parent)
        : Tappable(parent)
        , label_(std::move(label))
        , detail_(std::move(detail))
        , chosen_(chosen)
        , enabled_(enabled) {
        setObjectName(QStringLiteral("choice-") + label_);
        setFixedHeight(height);
        setMinimumWidth(72);
    }
    const QString& label() const { return label_; }
    bool chosen() const { return chosen_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(enabled_ ? 1.0 : 0.5);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(chosen_ ? accent() : QColor(255, 255, 255, 40), chosen_ ? 2 : 1));
        p.setBrush(QColor(255, 255, 255, chosen_ ? 20 : 8));
        p.drawRoundedRect(r, 12, 12);
        const QColor ink = chosen_ ? accent() : QColor::fromRgba(0xFFE5E7EBu);
        QRectF text = r;
        if (icon) {
            // The picture above the label, or beside it on a wide card.
            const bool beside = !detail_.isEmpty();
            const QRectF box = beside ? QRectF(r.left() + 14, r.center().y() - 11, 22, 22)
                                      : QRectF(r.center().x() - 16, r.top() + 9, 32, 22);
            p.setPen(QPen(ink, 1.5));
            p.setBrush(Qt::NoBrush);
            icon(p, box);
            text = beside ? r.adjusted(30, 0, 0, 0) : r.adjusted(0, 30, 0, 0);
        }
        p.setPen(ink);
        p.setFont(AppFonts::font(AppFonts::body, 13, QFont::DemiBold));
        if (detail_.isEmpty()) {
            p.drawText(text, Qt::AlignCenter, label_);
            return;
        }
        const double mid = text.center().y();
        p.drawText(QRectF(text.left(), text.top(), text.width(), mid - text.top() + 2),
                   Qt::AlignHCenter | Qt::AlignBottom, label_);
        p.setPen(QColor::fromRgba(0xFF9CA3AFu));
        p.setFont(AppFonts::font(AppFonts::body, 11));
        p.drawText(QRectF(text.left(), mid + 3, text.width(), text.bottom() - mid - 3),
                   Qt::AlignHCenter | Qt::AlignTop, detail_);
    }

public:
    std::function<void(QPainter&, QRectF)> icon;

private:
    QString label_, detail_;
    bool chosen_, enabled_;
};

// A rounded track whose knob slides in 200 ms: on, an accent track with a
// dark knob at the right; off, a dim outlined track with a grey knob at the
// left.
class SquareToggle : public Tappable {
public:
    SquareToggle(bool on, bool enabled, QWidget* parent)
        : Tappable(parent), on_(on), enabled_(enabled) {
        setObjectName(QStringLiteral("hands-toggle"));
        setFixedSize(46, 26);
        knob_ = on ? 1.0 : 0.0;
        anim_.setDuration(200);
        connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            knob_ = v.toDouble();
            update();
        });
    }
    bool isOn() const { return on_; }
    void slideTo(bool on) {
        on_ = on;
        anim_.stop();
        anim_.setStartValue(knob_);
        anim_.setEndValue(on ? 1.0 : 0.0);
        anim_.start();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(enabled_ ? 1.0 : 0.5);
        const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (on_) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent());
        } else {
            p.setPen(QPen(QColor(255, 255, 255, 90), 1));
            p.setBrush(QColor(255, 255, 255, 18));
        }
        p.drawRoundedRect(track, 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(on_ ? QColor::fromRgba(0xFF0A1422u) : QColor::fromRgba(0xFF9CA3AFu));
        const double x = 3 + knob_ * (width() - 26);
        p.drawRoundedRect(QRectF(x, 3, 20, 20), 6, 6);
    }

private:
    bool on_, enabled_;
    double knob_ = 0;
    QVariantAnimation anim_;
};

// Small outline pictures of the three layouts and the two frame shapes.
void rollPicture(QPainter& p, QRectF b) {
    p.drawRoundedRect(b, 3, 3);
    for (int i = 1; i <= 3; ++i) {
        const double x = b.left() + b.width() * i / 4;
        p.drawLine(QPointF(x, b.top() + 4 + 3 * (i % 2)), QPointF(x, b.bottom() - 6));
    }
    p.drawLine(QPointF(b.left(), b.bottom() - 5), QPointF(b.right(), b.bottom() - 5));
}

void sheetPicture(QPainter& p, QRectF b) {
    p.drawRoundedRect(b, 3, 3);
    for (int i = 1; i <= 3; ++i) {
        const double y = b.top() + b.height() * i / 4;
        p.drawLine(QPointF(b.left() + 4, y), QPointF(b.right() - 4, y));
    }
}

void combinedPicture(QPainter& p, QRectF b) {
    p.drawRoundedRect(b, 3, 3);
    const double split = b.top() + b.height() * 0.35;
    p.drawLine(QPointF(b.left(), split), QPointF(b.right(), split));
    p.drawLine(QPointF(b.left() + 4, b.top() + 4), QPointF(b.right() - 4, b.top() + 4));
    for (int i = 1; i <= 3; ++i) {
        const double x = b.left() + b.width() * i / 4;
        p.drawLine(QPointF(x, split + 3), QPointF(x, b.bottom() - 3));
    }
}

void framePicture(QPainter& p, QRectF b, bool tall) {
    const QSizeF s =
        tall ? QSizeF(b.width() * 0.55, b.height()) : QSizeF(b.width(), b.height() * 0.6);
    p.drawRoundedRect(QRectF(b.center() - QPointF(s.width() / 2, s.height() / 2), s), 2, 2);
}

QLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(AppFonts::font(AppFonts::body, 12, QFont::DemiBold));
    l->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
    return l;
}

}  // namespace

QString videoExportPhaseLabel(VideoExportPhase phase, double progress) {
    switch (phase) {
        case VideoExportPhase::preparingAudio:
            return QStringLiteral("Preparing audio…");
        case VideoExportPhase::renderingFrames:
            return QStringLiteral("Rendering… %1%").arg(std::lround(progress * 100));
        case VideoExportPhase::encoding:
            return QStringLiteral("Encoding video…");
        case VideoExportPhase::sharing:
            break;
    }
    return QStringLiteral("Saving file…");
}

int videoExportBarPermille(VideoExportPhase phase, double progress) {
    switch (phase) {
        case VideoExportPhase::preparingAudio:
            return 0;
        case VideoExportPhase::renderingFrames:
            return int(std::lround(std::clamp(progress, 0.0, 1.0) * 950));
        case VideoExportPhase::encoding:
            return 950;
        case VideoExportPhase::sharing:
            break;
    }
    return 1000;
}

VideoExportSheetDeps VideoExportSheetDeps::defaults() {
    VideoExportSheetDeps d;
    d.playbackState = [] { return PlaybackNotifier::instance().state(); };
    d.noteEvents = [] { return PlaybackNotifier::instance().noteEvents(); };
    d.viewMode = [] { return ScoreViewerNotifier::instance().state().viewMode; };
    d.scoreTitle = [] { return ScoreViewerNotifier::instance().state().scoreTitle; };
    d.musicXml = [] {
        const OmrState& s = OmrNotifier::instance().state();
        return s.hasResult() ? s.result->musicXml : QString();
    };
    d.runExport = [](VideoExportRequest r, std::shared_ptr<CancellationToken> token,
                     VideoExportProgress progress) -> Task<QString> {
        VideoExportService service;
        auto exporting = service.exportVideo(std::move(r), std::move(token), std::move(progress));
        co_await std::move(exporting);
        co_return service.savedPath().value_or(QString());
    };
    d.handsCanBeDrawn = []() -> Task<bool> {
        auto checking = HandsWebGlCheck{}.handsCanBeDrawn();
        co_return co_await std::move(checking);
    };
    d.keptHandsChoice = []() -> std::optional<bool> {
        const QVariant v = HiveService::instance().getPrefValue(kHandsChoiceKey);
        if (v.typeId() != QMetaType::Bool) return std::nullopt;
        return v.toBool();
    };
    d.keepHandsChoice = [](bool on) {
        fireAndForget(HiveService::instance().setPref(kHandsChoiceKey, on), kLog);
    };
    d.audioFolder = [](const QString& id) { return HiveService::instance().audioImportFolder(id); };
    d.loadSoundFont = [] {
        return loadAssetBytes(QString::fromLatin1(MidiService::kSoundFontAsset));
    };
    return d;
}

VideoExportSheet::VideoExportSheet(VideoExportSheetDeps deps, SheetClose close, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), close_(std::move(close)) {
    setObjectName(QStringLiteral("video-export-sheet"));
    takeOverChoices();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(10);
    auto* handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: rgba(255,255,255,60); border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(QStringLiteral("EXPORT VIDEO"), this);
    heading->setFont(AppFonts::font(AppFonts::display, 16, QFont::Bold));
    heading->setStyleSheet(QStringLiteral("color: white; letter-spacing: 2px;"));
    column->addWidget(heading);
    auto* choices = new QWidget(this);
    choices_ = new QVBoxLayout(choices);
    choices_->setContentsMargins(0, 0, 0, 0);
    choices_->setSpacing(8);
    column->addWidget(choices);

    cropArea_ = new QWidget(this);
    auto* cropLayout = new QVBoxLayout(cropArea_);
    cropLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(cropArea_);

    exportButton_ = new QPushButton(QStringLiteral("🎬  Export Video"), this);
    exportButton_->setObjectName(QStringLiteral("export-video-button"));
    exportButton_->setMinimumHeight(48);
    exportButton_->setStyleSheet(
        QStringLiteral("QPushButton { background: #F3C969; color: #0A1422; border-radius: 12px; "
                       "font-weight: 700; }"
                       "QPushButton:disabled { background: rgba(243,201,105,90); }"));
    connect(exportButton_, &QPushButton::clicked, this, [this] { startExport(); });
    column->addWidget(exportButton_);

    progressArea_ = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(progressArea_);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressBar_ = new QProgressBar(progressArea_);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(8);
    // A dim track filled in the accent as the export goes on.
    progressBar_->setStyleSheet(
        QStringLiteral("QProgressBar { background: rgba(255,255,255,30); border: none; "
                       "border-radius: 4px; }"
                       "QProgressBar::chunk { background: #F3C969; border-radius: 4px; }"));
    progressLayout->addWidget(progressBar_);
    auto* row = new QHBoxLayout();
    phaseText_ = new QLabel(progressArea_);
    phaseText_->setObjectName(QStringLiteral("phase-label"));
    phaseText_->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
    row->addWidget(phaseText_, 1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), progressArea_);
    cancel->setObjectName(QStringLiteral("cancel-export-button"));
    cancel->setStyleSheet(
        QStringLiteral("color: #FF4D4D; background: transparent; font-weight: 700;"));
    connect(cancel, &QPushButton::clicked, this, [this] { cancelExport(); });
    row->addWidget(cancel);
    progressLayout->addLayout(row);
    column->addWidget(progressArea_);
    column->addStretch(1);

    rebuild();
    fireAndForget(loadAudio(), kLog);
    if (deps_.handsCanBeDrawn) fireAndForget(checkHands(), kLog);
}

Task<> VideoExportSheet::checkHands() {
    std::weak_ptr<bool> alive = alive_;
    auto checking = deps_.handsCanBeDrawn();
    const bool drawable = co_await std::move(checking);
    if (alive.expired()) co_return;
    handsDrawable_ = drawable;
    rebuild();
}

VideoExportSheet::~VideoExportSheet() {
    *alive_ = false;
}

void VideoExportSheet::takeOverChoices() {
    switch (deps_.viewMode()) {
        case ViewMode::score:
            mode_ = VideoViewMode::sheet;
            break;
        case ViewMode::roll:
            mode_ = VideoViewMode::pianoRoll;
            break;
        case ViewMode::combined:
            mode_ = VideoViewMode::combined;
            break;
    }
    if (deps_.keptHandsChoice)
        if (const std::optional<bool> kept = deps_.keptHandsChoice()) hands_ = *kept;
    const PlaybackState p = deps_.playbackState();
    audioMode_ = p.audioMode;
    if (audioMode_ == PlaybackAudioMode::backing && !p.hasStems)
        audioMode_ = PlaybackAudioMode::solo;
}

bool VideoExportSheet::showsAudioRow() const {
    return deps_.playbackState().hasAudio;
}

bool VideoExportSheet::showsBackingChip() const {
    return deps_.playbackState().hasStems;
}

bool VideoExportSheet::showsHandsRow() const {
    return mode_ != VideoViewMode::sheet;
}

void VideoExportSheet::chooseMode(VideoViewMode mode) {
    if (exporting_) return;
    mode_ = mode;
    rebuild();
}

void VideoExportSheet::chooseOrientation(VideoOrientation orientation) {
    if (exporting_) return;
    orientation_ = orientation;
    rebuild();
}

void VideoExportSheet::chooseAudioMode(PlaybackAudioMode mode) {
    if (exporting_) return;
    audioMode_ = mode;
    rebuild();
}

void VideoExportSheet::setHands(bool on) {
    if (exporting_) return;
    hands_ = on;
    if (deps_.keepHandsChoice) deps_.keepHandsChoice(on);
    rebuild();
}

void VideoExportSheet::rebuild() {
    while (QLayoutItem* item = choices_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete inner;
            }
        }
        delete item;
    }
    QWidget* host = choices_->parentWidget();
    const bool enabled = !exporting_;
    auto addRow = [&](const QList<ChoiceCard*>& cards) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        for (ChoiceCard* c : cards) row->addWidget(c, 1);
        choices_->addLayout(row);
    };
    auto card = [&](QString label, QString detail, bool chosen, int height,
                    std::function<void()> onTap, std::function<void(QPainter&, QRectF)> icon = {}) {
        auto* c =
            new ChoiceCard(std::move(label), std::move(detail), chosen, enabled, height, host);
        c->icon = std::move(icon);
        if (enabled) c->onTap = std::move(onTap);
        return c;
    };

    choices_->addWidget(sectionLabel(QStringLiteral("View"), host));
    addRow({card(
                QStringLiteral("Piano Roll"), {}, mode_ == VideoViewMode::pianoRoll, 70,
                [this] { chooseMode(VideoViewMode::pianoRoll); }, rollPicture),
            card(
                QStringLiteral("Combined"), {}, mode_ == VideoViewMode::combined, 70,
                [this] { chooseMode(VideoViewMode::combined); }, combinedPicture),
            card(
                QStringLiteral("Sheet"), {}, mode_ == VideoViewMode::sheet, 70,
                [this] { chooseMode(VideoViewMode::sheet); }, sheetPicture)});

    choices_->addWidget(sectionLabel(QStringLiteral("Orientation"), host));
    addRow({card(
                QStringLiteral("Portrait"), QStringLiteral("9:16"),
                orientation_ == VideoOrientation::portrait, 56,
                [this] { chooseOrientation(VideoOrientation::portrait); },
                [](QPainter& p, QRectF b) { framePicture(p, b, true); }),
            card(
                QStringLiteral("Landscape"), QStringLiteral("16:9"),
                orientation_ == VideoOrientation::landscape, 56,
                [this] { chooseOrientation(VideoOrientation::landscape); },
                [](QPainter& p, QRectF b) { framePicture(p, b, false); })});

    if (showsHandsRow()) {
        auto* row = new QHBoxLayout();
        auto* label = new QLabel(QStringLiteral("Piano Hands"), host);
        label->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
        row->addWidget(label, 1);
        const bool drawable = handsDrawable_ != false;
        auto* toggle = new SquareToggle(hands_ && drawable, enabled && drawable, host);
        if (enabled && drawable)
            toggle->onTap = [this, toggle] {
                // Only the request reads it: the knob slides, nothing is rebuilt.
                hands_ = !hands_;
                if (deps_.keepHandsChoice) deps_.keepHandsChoice(hands_);
                toggle->slideTo(hands_);
            };
        row->addWidget(toggle);
        choices_->addLayout(row);
        if (!drawable) {
            auto* why = new QLabel(kHandsNoWebGlMessage, host);
            why->setObjectName(QStringLiteral("hands-unavailable"));
            why->setWordWrap(true);
            why->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
            choices_->addWidget(why);
        }
    }

    if (showsAudioRow()) {
        choices_->addWidget(sectionLabel(QStringLiteral("Audio"), host));
        QList<ChoiceCard*> chips{card(QStringLiteral("Instrument"), {},
                                      audioMode_ == PlaybackAudioMode::solo, 36,
                                      [this] { chooseAudioMode(PlaybackAudioMode::solo); })};
        if (showsBackingChip())
            chips << card(QStringLiteral("Backing"), {}, audioMode_ == PlaybackAudioMode::backing,
                          36, [this] { chooseAudioMode(PlaybackAudioMode::backing); });
        chips << card(QStringLiteral("Original"), {}, audioMode_ == PlaybackAudioMode::original, 36,
                      [this] { chooseAudioMode(PlaybackAudioMode::original); });
        addRow(chips);
    }

    // The crop area: a spinner while the preview is made, then the cropper.
    auto* cropLayout = static_cast<QVBoxLayout*>(cropArea_->layout());
    if (loadingAudio_ && cropLayout->count() == 0) {
        auto* row = new QHBoxLayout();
        row->addWidget(new Spinner(16, accent(), cropArea_));
        auto* text = new QLabel(QStringLiteral("Preparing crop preview…"), cropArea_);
        text->setObjectName(QStringLiteral("crop-preparing"));
        text->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
        row->addWidget(text, 1);
        cropLayout->addLayout(row);
    }
    cropArea_->setEnabled(enabled);

    exportButton_->setVisible(!exporting_);
    exportButton_->setEnabled(!loadingAudio_);
    progressArea_->setVisible(exporting_);
    // Never the busy form: a styled bar draws it full, as if all were done.
    progressBar_->setRange(0, 1000);
    progressBar_->setValue(videoExportBarPermille(phase_, progress_));
    phaseText_->setText(phaseLabel());
}

Task<> VideoExportSheet::loadAudio() {
    std::weak_ptr<bool> alive = alive_;
    const PlaybackState p = deps_.playbackState();
    const std::vector<NoteEvent> events = deps_.noteEvents();
    std::optional<QByteArray> bytes;
    std::optional<QString> name;
    try {
        if (p.scanId && deps_.audioFolder) {
            const QString folder = deps_.audioFolder(*p.scanId);
            if (!folder.isEmpty()) {
                const QString mp3 = folder + QStringLiteral("/original.mp3");
                const QString chosen =
                    QFileInfo::exists(mp3) ? mp3 : folder + QStringLiteral("/original.m4a");
                if (QFileInfo(chosen).isFile()) {
                    auto reading = readOutsideFileInBackground(chosen, kAudioFileLimit);
                    bytes = co_await std::move(reading);
                    name = QFileInfo(chosen).fileName();
                }
            }
        }
        if (!bytes) {
            QByteArray soundFont = deps_.loadSoundFont();
            auto synthesising = inBackground(
                [events, soundFont = std::move(soundFont), bpm = p.bpm, instrument = p.instrument] {
                    return WavWriter::synthesize(events, soundFont, bpm, instrument);
                });
            bytes = co_await std::move(synthesising);
            name = QStringLiteral("synth.wav");
        }
    } catch (const std::exception& e) {
        log::writeRaw(QStringLiteral("[VideoExportSheet] failed to load audio for crop: ") +
                      errorText(e));
        bytes.reset();
        name.reset();
    }
    if (alive.expired()) co_return;
    loadingAudio_ = false;
    auto* cropLayout = static_cast<QVBoxLayout*>(cropArea_->layout());
    while (QLayoutItem* item = cropLayout->takeAt(0)) {
        if (QLayout* l = item->layout())
            while (QLayoutItem* inner = l->takeAt(0)) {
                if (QWidget* w = inner->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete inner;
            }
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (bytes && !bytes->isEmpty()) {
        cropAudio_ = QList<QByteArray>{*bytes};
        cropFileName_ = name;
        if (deps_.makeCropper) {
            VideoCropperArgs args;
            args.audio = *cropAudio_;
            args.accent = accent();
            args.title = QStringLiteral("Crop video length");
            args.fileName = name.value_or(QString());
            args.key = QStringLiteral("video-export-crop");
            args.onCropChanged = [this](CropRange range) { crop_ = range; };
            cropper_ = deps_.makeCropper(cropArea_, std::move(args));
            if (cropper_) cropLayout->addWidget(cropper_);
        }
    }
    rebuild();
}

VideoExportRequest VideoExportSheet::buildRequest() const {
    const PlaybackState p = deps_.playbackState();
    VideoExportRequest r;
    r.musicXml = deps_.musicXml();
    r.events = deps_.noteEvents();
    r.bpm = p.bpm;
    r.semitoneOffset = p.semitoneOffset;
    r.viewMode = mode_;
    r.orientation = orientation_;
    r.audioMode = p.hasAudio ? audioMode_ : PlaybackAudioMode::solo;
    r.instrument = p.instrument;
    r.scanId = p.scanId;
    r.scoreTitle = deps_.scoreTitle();
    r.showHands = mode_ != VideoViewMode::sheet && hands_ && handsDrawable_ != false;
    r.fps = kVideoFps;
    if (crop_.start && crop_.end) {
        r.trimStart = crop_.start;
        r.trimEnd = crop_.end;
    }
    return r;
}

void VideoExportSheet::startExport() {
    if (exporting_ || loadingAudio_) return;
    fireAndForget(runExport(), kLog);
}

void VideoExportSheet::cancelExport() {
    if (token_) token_->cancel();
}

void VideoExportSheet::onProgress(double fraction, VideoExportPhase phase) {
    progress_ = fraction;
    phase_ = phase;
    rebuild();
}

Task<> VideoExportSheet::runExport() {
    std::weak_ptr<bool> alive = alive_;
    VideoExportRequest request = buildRequest();
    token_ = std::make_shared<CancellationToken>();
    exporting_ = true;
    progress_ = 0;
    phase_ = VideoExportPhase::preparingAudio;
    rebuild();
    // Said before the export starts: hands asked for and not drawable here.
    if (request.showHands && !handsDrawable_ && deps_.handsCanBeDrawn) {
        auto checking = deps_.handsCanBeDrawn();
        const bool drawable = co_await std::move(checking);
        if (alive.expired()) co_return;
        handsDrawable_ = drawable;
    }
    if (request.showHands && handsDrawable_ == false) {
        request.showHands = false;
        SnackBar::show(this, kHandsNoWebGlMessage, SnackKind::info);
        rebuild();
    }
    std::optional<QString> error;
    bool done = false;
    QString saved;
    try {
        auto exporting = deps_.runExport(std::move(request), token_,
                                         [this, alive](double f, VideoExportPhase phase) {
                                             if (!alive.expired()) onProgress(f, phase);
                                         });
        saved = co_await std::move(exporting);
        done = true;
    } catch (const ExportCancelled&) {
        done = true;
    } catch (const VideoExportException& e) {
        error = e.message();
    } catch (const std::exception& e) {
        log::write(kLog, QStringLiteral("export failed: ") + errorText(e));
        error = kGenericFailure;
    }
    if (alive.expired()) co_return;
    if (error) {
        showError(*error);
        co_return;
    }
    exporting_ = false;
    // Said on the window the sheet was opened over, which stays.
    QPointer<QWidget> anchor = window()->parentWidget() ? window()->parentWidget()->window()
                                                         : window();
    if (done && close_) close_(QVariant());
    if (!saved.isEmpty() && anchor)
        SnackBar::show(anchor, QStringLiteral("Video saved: ") + QFileInfo(saved).fileName(),
                       SnackKind::success);
    if (done && close_) co_return;
    if (!alive.expired()) rebuild();
}

void VideoExportSheet::showError(const QString& message) {
    exporting_ = false;
    rebuild();
    SnackBar::show(this, message, SnackKind::failure);
}

}  // namespace md
