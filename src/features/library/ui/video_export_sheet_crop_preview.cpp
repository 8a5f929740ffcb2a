// The video export sheet's crop preview: the score's imported audio, or the
// notes synthesised when it has none, read in the background and handed to
// the crop control once ready.
#include "features/library/ui/video_export_sheet.h"

#include <QFileInfo>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/outside_file.h"
#include "features/library/ui/video_export_sheet_detail.h"
#include "features/playback/playing_length.h"
#include "features/playback/wav_writer.h"

namespace md {

using video_export_sheet_detail::accent;

Task<> VideoExportSheet::loadAudio() {
    // Held by the coroutine itself, so it can still be asked after the sheet, and alive_ with it,
    // is gone.
    std::weak_ptr<bool> alive = alive_;
    const PlaybackState p = deps_.playbackState();
    std::optional<QByteArray> bytes;
    std::optional<QString> name;
    try {
        if (p.scanId && deps_.audioFolder) {
            const QString folder = deps_.audioFolder(*p.scanId);
            if (!folder.isEmpty()) {
                const QString mp3 = folder + QStringLiteral("/original.mp3");
                const QString chosen =
                    QFileInfo::exists(mp3) ? mp3 : folder + QStringLiteral("/original.m4a");
                // The .m4a path is chosen without a look at the disk, so this test decides for it.
                // With neither file there, bytes stays empty and the notes are synthesised.
                if (QFileInfo(chosen).isFile()) {
                    auto reading = readOutsideFileInBackground(chosen, kAudioFileLimit);
                    bytes = co_await std::move(reading);
                    name = QFileInfo(chosen).fileName();
                }
            }
        }
        // A score too long for an audio file gets no preview: its events
        // are not copied for a synthesis that would be refused.
        const double seconds = deps_.musicSeconds ? deps_.musicSeconds() : 0.0;
        // Imported audio that was read goes ahead whatever the score's length; the limit concerns
        // only the synthesis.
        if (!bytes && !WavWriter::fitsLength(seconds)) {
            log::writeRaw(QStringLiteral("[VideoExportSheet] no crop preview: the score plays %1, "
                                         "longer than an audio file may last")
                              .arg(playingLengthText(seconds)));
        } else if (!bytes) {
            // The sound font and the events are gathered before the work is handed over, and the
            // closure owns them, so the background work reads nothing from the sheet.
            QByteArray soundFont = deps_.loadSoundFont();
            auto synthesising =
                inBackground([events = deps_.noteEvents(), soundFont = std::move(soundFont),
                              bpm = p.bpm, instrument = p.instrument] {
                    return WavWriter::synthesize(events, soundFont, bpm, instrument);
                });
            bytes = co_await std::move(synthesising);
            name = QStringLiteral("synth.wav");
        }
    } catch (const std::exception& e) {
        log::writeRaw(QStringLiteral("[VideoExportSheet] failed to load audio for crop: ") +
                      errorText(e));
        // A failed read ends here too and isn't followed by a synthesis. The sheet then simply has
        // no cropper, and exporting stays possible.
        bytes.reset();
        name.reset();
    }
    if (alive.expired()) co_return;
    // Must be cleared before the rebuild() below, which would otherwise find the emptied layout,
    // put the spinner back and leave Export disabled.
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
    // Without usable audio crop_ keeps no range from here, and buildRequest() sets a trim only
    // when both start and end are present.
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
            // Only stored: nothing is redrawn, and the range is read when an export starts.
            args.onCropChanged = [this](CropRange range) { crop_ = range; };
            cropper_ = deps_.makeCropper(cropArea_, std::move(args));
            if (cropper_) cropLayout->addWidget(cropper_);
        }
    }
    // Reached after a failure as well, since this is what enables the Export button.
    rebuild();
}

}  // namespace md
