/*
 * Plays MIDI notes through FluidSynth. init() checks the soundfont file, opens the synthesiser
 * with the first audio driver that works, and loads the font on a background thread; until that
 * has finished, the note calls return without doing anything. Failures of those calls are logged
 * instead of thrown, with the text FluidSynth last reported. That text sits in a global guarded by
 * a mutex and is shared by all instances.
 */
#include "features/playback/fluidsynth_backend.h"

#include <fluidsynth.h>
#include <omp.h>

#include <QFile>
#include <QMutex>

#include "core/assets.h"
#include "core/errors.h"
#include "core/log.h"
#include "features/playback/synth_voice.h"

namespace md {
namespace {

const QString kComponent = QStringLiteral("MidiService");

// FluidSynth reports errors through its log; keep the last one for our lines
// instead of letting it print on its own.
QMutex gFluidLogMutex;
QString gLastFluidError;

// The lock is needed because FluidSynth may log from the loading or audio thread while another
// thread reads the text.
void captureFluidLog(int, const char* message, void*) {
    QMutexLocker lock(&gFluidLogMutex);
    gLastFluidError = QString::fromUtf8(message);
}

QString takeFluidError(const char* fallback) {
    QMutexLocker lock(&gFluidLogMutex);
    QString e = gLastFluidError.isEmpty() ? QString::fromUtf8(fallback) : gLastFluidError;
    // Cleared once taken, so a later failure without a message of its own gets its fallback and
    // not this old text.
    gLastFluidError.clear();
    return e;
}

void installFluidLog() {
    static bool done = false;
    if (done) return;
    done = true;
    fluid_set_log_function(FLUID_PANIC, captureFluidLog, nullptr);
    fluid_set_log_function(FLUID_ERR, captureFluidLog, nullptr);
    fluid_set_log_function(FLUID_WARN, captureFluidLog, nullptr);
    // A null handler makes FluidSynth drop messages of this level.
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
}

}  // namespace

struct NativeMidiBackend::Native {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_audio_driver_t* driver = nullptr;
};

NativeMidiBackend::NativeMidiBackend(FluidSynthOptions options) : options_(std::move(options)) {}

// The order matters: the driver's thread pulls audio from the synth, so it has to stop before the
// synth goes, and both were built on the settings, which go last.
NativeMidiBackend::~NativeMidiBackend() {
    if (!native_) return;
    if (native_->driver) delete_fluid_audio_driver(native_->driver);
    if (native_->synth) delete_fluid_synth(native_->synth);
    if (native_->settings) delete_fluid_settings(native_->settings);
    delete native_;
}

void NativeMidiBackend::openOutput() {
    if (native_) return;
    installFluidLog();
    native_ = new Native;
    native_->settings = new_fluid_settings();
    auto* s = native_->settings;
    applySynthVoice(s, options_.sampleRate);
    fluid_settings_setint(s, "audio.period-size", options_.periodSize);
    fluid_settings_setint(s, "audio.periods", options_.periods);
    // Notes, the font load and the driver's rendering reach the synth from different threads, so
    // its API has to do its own locking.
    fluid_settings_setint(s, "synth.threadsafe-api", 1);
    native_->synth = new_fluid_synth(s);
    if (!native_->synth) throw AppError(takeFluidError("could not create the synthesiser"));

    // Tried in the order given. A name this FluidSynth build does not accept is skipped, and one
    // that is accepted but does not open gives way to the next.
    for (const QString& name : options_.drivers) {
        const QByteArray n = name.toUtf8();
        if (fluid_settings_setstr(s, "audio.driver", n.constData()) != FLUID_OK) continue;
        native_->driver = new_fluid_audio_driver(s, native_->synth);
        if (native_->driver) {
            driverName_ = name;
            return;
        }
    }
    // No device: the file driver into /dev/null still pulls audio in real time.
    fluid_settings_setstr(s, "audio.driver", "file");
    fluid_settings_setstr(s, "audio.file.name", "/dev/null");
    fluid_settings_setstr(s, "audio.file.type", "raw");
    native_->driver = new_fluid_audio_driver(s, native_->synth);
    driverName_ = QStringLiteral("silent");
    const QString reason = takeFluidError("no driver opened");
    log::write(kComponent, QStringLiteral("no audio device (") + reason +
                               QStringLiteral("); playing into a silent sink"));
}

Task<> NativeMidiBackend::init(QString assetPath) {
    log::write(kComponent, QStringLiteral("loading soundfont from ") + assetPath);
    try {
        // Checking the file first turns a missing or empty asset into a clear error before any
        // audio device is opened.
        QFile file(md::assetPath(assetPath));
        if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
            throw AppError(QStringLiteral("cannot read asset ") + assetPath);
        file.close();
        openOutput();
        const QByteArray path = file.fileName().toUtf8();
        // The background task captures the plain pointer and its own copy of the path, so it does
        // not touch this object's members.
        fluid_synth_t* synth = native_->synth;
        // The samples load as fast on this one thread; the library's own team
        // of threads would spin at its barriers beside the opening score.
        auto load = inBackground([synth, path] {
            // The setting belongs to the calling thread, so it has to be made inside the task, on
            // the thread that runs the load.
            omp_set_num_threads(1);
            return fluid_synth_sfload(synth, path.constData(), 1);
        });
        const int id = co_await std::move(load);
        // Like the player it stands for, a load that reported an error still
        // counts as done; later calls then fail one by one.
        ready_ = true;
        if (id == FLUID_FAILED) {
            log::write(kComponent, QStringLiteral("soundfont load failed: ") +
                                       takeFluidError("the SoundFont could not be loaded"));
        } else {
            // Program 0 on channel 0, the channel that playNote, stopNote and setInstrument use.
            fluid_synth_program_change(synth, 0, 0);
        }
        log::write(kComponent, QStringLiteral("ready"));
    } catch (const std::exception& e) {
        log::write(kComponent, QStringLiteral("soundfont load failed: ") + errorText(e));
    }
}

void NativeMidiBackend::playNote(int note, int velocity) {
    if (!ready_) return;
    if (fluid_synth_noteon(native_->synth, 0, note, velocity) != FLUID_OK)
        log::write(kComponent, QStringLiteral("playNote(%1) failed: ").arg(note) +
                                   takeFluidError("note-on refused"));
}

void NativeMidiBackend::stopNote(int note) {
    if (!ready_) return;
    // Releasing a note that is no longer sounding is not a failure.
    fluid_synth_noteoff(native_->synth, 0, note);
}

void NativeMidiBackend::stopAll() {
    if (!ready_) return;
    // Channel -1 addresses all channels. The notes go into their release phase and fade instead of
    // being cut off.
    if (fluid_synth_all_notes_off(native_->synth, -1) != FLUID_OK)
        log::write(kComponent, QStringLiteral("stopAll failed: ") + takeFluidError("refused"));
}

void NativeMidiBackend::setInstrument(int program) {
    if (!ready_) return;
    if (fluid_synth_program_change(native_->synth, 0, program) != FLUID_OK)
        log::write(kComponent, QStringLiteral("setInstrument(%1) failed: ").arg(program) +
                                   takeFluidError("program change refused"));
}

// Reads the value back from the settings, which is 0 until openOutput() has created them.
int NativeMidiBackend::periodSize() const {
    int v = 0;
    if (native_) fluid_settings_getint(native_->settings, "audio.period-size", &v);
    return v;
}

int NativeMidiBackend::sampleRate() const {
    // FluidSynth stores the rate as a floating-point setting, so it is read as a double and then
    // truncated.
    double v = 0;
    if (native_) fluid_settings_getnum(native_->settings, "synth.sample-rate", &v);
    return static_cast<int>(v);
}

std::unique_ptr<MidiBackend> createBackend() { return std::make_unique<NativeMidiBackend>(); }

}  // namespace md
