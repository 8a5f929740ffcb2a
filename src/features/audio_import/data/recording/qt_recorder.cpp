/*
 * Records the default microphone to a file and measures its loudness through a second, separate
 * audio stream. start() sets up the capture session and recorder first, then opens the level
 * stream and its timer. Each timeout drains that stream, turns the peak into dBFS and passes it to
 * the callback. stop() ends the levels first, then waits for the recorder to finish before giving
 * the path.
 */
#include "features/audio_import/data/recording/qt_recorder.h"

#include <QAudioInput>
#include <QAudioSource>
#include <QCoroSignal>
#include <QIODevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "core/errors.h"
#include "core/log.h"

namespace md {
namespace {

class RecorderError : public AppError {
public:
    using AppError::AppError;
};

constexpr int kLevelIntervalMs = 120;

}  // namespace

struct QtRecorder::Parts {
    QMediaCaptureSession session;
    std::unique_ptr<QAudioInput> input;
    QMediaRecorder recorder;
    std::unique_ptr<QAudioSource> levels;
    // Belongs to levels, which hands it out on start. stop() sets it to null so that the timer
    // handler cannot read from a stopped source.
    QIODevice* levelDevice = nullptr;
    QTimer levelTimer;
    double peak = 0.0;
    std::function<void(double)> onAmplitude;
    QString path;
};

QtRecorder::QtRecorder() : d(std::make_unique<Parts>()) {
    d->levelTimer.setInterval(kLevelIntervalMs);
    QObject::connect(&d->levelTimer, &QTimer::timeout, [this] {
        if (d->levelDevice) {
            const QByteArray data = d->levelDevice->readAll();
            // Reading the bytes as qint16 relies on the Int16 mono format set in start(). A sample
            // of 16384 gives a peak of 0.5, which is about -6 dBFS.
            const auto* samples = reinterpret_cast<const qint16*>(data.constData());
            for (qsizetype i = 0; i < data.size() / 2; ++i)
                d->peak = std::max(d->peak, std::abs(double(samples[i])) / 32768.0);
        }
        // The logarithm of 0 is minus infinity, so silence, or an interval without data, is
        // reported as -160.
        const double dbfs = d->peak > 0 ? 20.0 * std::log10(d->peak) : -160.0;
        // Cleared so that each report covers only the samples since the one before.
        d->peak = 0.0;
        if (d->onAmplitude) d->onAmplitude(dbfs);
    });
}

QtRecorder::~QtRecorder() {
    // The timer stops first, as its handler uses the parts torn down after it. The recorder is
    // told to stop, but its finish is not awaited here.
    d->levelTimer.stop();
    if (d->levels) d->levels->stop();
    if (d->recorder.recorderState() != QMediaRecorder::StoppedState) d->recorder.stop();
}

Task<bool> QtRecorder::hasPermission() {
    // Only looks for a listed input; no permission prompt is raised.
    co_return !QMediaDevices::audioInputs().isEmpty();
}

Task<> QtRecorder::start(QString path) {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) throw RecorderError(QStringLiteral("No microphone is available."));
    d->path = path;
    d->input = std::make_unique<QAudioInput>(device);
    // The session does not take ownership of the input, so Parts keeps it alive.
    d->session.setAudioInput(d->input.get());
    d->session.setRecorder(&d->recorder);
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    d->recorder.setMediaFormat(format);
    d->recorder.setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    d->recorder.setAudioBitRate(128000);
    d->recorder.setAudioSampleRate(44100);
    d->recorder.setAudioChannelCount(2);
    d->recorder.setOutputLocation(QUrl::fromLocalFile(path));
    d->recorder.record();
    if (d->recorder.error() != QMediaRecorder::NoError)
        throw RecorderError(d->recorder.errorString());

    QAudioFormat levelFormat;
    levelFormat.setSampleRate(44100);
    levelFormat.setChannelCount(1);
    levelFormat.setSampleFormat(QAudioFormat::Int16);
    d->levels = std::make_unique<QAudioSource>(device, levelFormat);
    d->levelDevice = d->levels->start();
    d->levelTimer.start();
    co_return;
}

void QtRecorder::setOnAmplitude(std::function<void(double)> callback) {
    d->onAmplitude = std::move(callback);
}

Task<std::optional<QString>> QtRecorder::stop() {
    d->levelTimer.stop();
    if (d->levels) {
        d->levels->stop();
        d->levelDevice = nullptr;
    }
    if (d->recorder.recorderState() != QMediaRecorder::StoppedState) {
        QMediaRecorder* recorder = &d->recorder;
        recorder->stop();
        // Stopping can finish later, and the file is complete only then. If the state has already
        // changed there is no signal left to wait for; otherwise the wait ends after five seconds
        // at most.
        if (recorder->recorderState() != QMediaRecorder::StoppedState)
            co_await qCoro(recorder, &QMediaRecorder::recorderStateChanged,
                           std::chrono::seconds(5));
    }
    // The recorder may write to a somewhat different name than the one requested, so its own
    // location is preferred and the requested path is the fallback.
    const QUrl actual = d->recorder.actualLocation();
    if (d->path.isEmpty()) co_return std::nullopt;
    co_return std::optional<QString>(actual.isLocalFile() ? actual.toLocalFile() : d->path);
}

}  // namespace md
