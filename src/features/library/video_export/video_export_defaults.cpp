// The real pieces behind VideoExportService.

#include "core/method_channel.h"
#include "features/library/video_export/combined_frame_source.h"
#include "features/library/video_export/encoders/native_video_encoder.h"
#include "features/library/video_export/mp3_audio_source.h"
#include "features/library/video_export/piano_roll_frame_source.h"
#include "features/library/video_export/sheet_frame_source.h"
#include "features/library/video_export/synth_audio_source.h"
#include "features/library/video_export/video_export_service.h"
#include "features/library/widgets/file_save_dialog.h"
#include "hive/hive_service.h"
#include "shared/utils/audio_trimmer.h"
#include "shared/utils/freed_memory.h"
#include "shared/utils/private_temp_dir.h"

namespace md {

// The combined view leaves the switch and is built after it, so the function returns a source on
// every path.
std::unique_ptr<FrameSource> frameSourceFor(const VideoExportRequest& r) {
    switch (r.viewMode) {
        case VideoViewMode::pianoRoll:
            return std::make_unique<PianoRollFrameSource>(r.events, r.semitoneOffset, r.showHands,
                                                          double(r.bpm));
        case VideoViewMode::sheet:
            return std::make_unique<SheetFrameSource>(r.musicXml, r.events, r.semitoneOffset);
        case VideoViewMode::combined:
            break;
    }
    // The tempo comes before showHands here, but after it for the piano roll. A bool and a double
    // convert into each other silently, so the compiler may not notice a swap.
    return std::make_unique<CombinedFrameSource>(r.musicXml, r.events, r.semitoneOffset,
                                                 double(r.bpm), r.showHands);
}

// A recording needs both a recorded mode and a scan: backing without a scanId falls through to the
// synthesised notes.
std::unique_ptr<AudioSource> audioSourceFor(const VideoExportRequest& r) {
    const bool recorded =
        r.audioMode == PlaybackAudioMode::original || r.audioMode == PlaybackAudioMode::backing;
    if (recorded && r.scanId)
        return std::make_unique<Mp3AudioSource>(*r.scanId, r.audioMode, [](const QString& id) {
            // The folder is looked up when the source calls this, not when the source is built.
            return HiveService::instance().audioImportFolder(id);
        });
    return std::make_unique<SynthAudioSource>(r.events, r.instrument, r.bpm);
}

VideoExportDeps VideoExportDeps::production() {
    VideoExportDeps d;
    d.makeEncoder = createVideoEncoderImpl;
    d.makeFrameSource = frameSourceFor;
    d.makeAudioSource = audioSourceFor;
    // Captures nothing and takes args by value, so the suspended coroutine depends neither on this
    // closure nor on the caller's map.
    d.trim = [](QVariantMap args) -> Task<QVariant> {
        auto call = MethodChannel(kAudioTrimChannel).invokeMethod(QStringLiteral("trim"), args);
        co_return co_await std::move(call);
    };
    d.saveDialog = std::make_shared<FileSaveDialog>();
    d.tempDir = privateTempDir;
    d.releaseMemory = returnFreedMemoryToSystemSoon;
    return d;
}

}  // namespace md
