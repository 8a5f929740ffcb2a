/*
 * Keeps a crop as two fractions of the audio's length, turns touches into changes of it, and
 * computes the bar heights of the waveform. A gesture runs as down, further apply calls, then up:
 * down picks a mode by the distance to the handles, and that mode holds until up clears it.
 * Working in fractions lets a selection exist before the length is known.
 */
#include "features/audio_import/data/crop/audio_crop_logic.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace md {

// The nearer handle within reach wins, and a tie goes to the start: with handles at 100 and 120, x
// = 110 picks start and 115 picks end.
CropDrag CropSelection::hitTest(double x, double width) const {
    const double ds = std::abs(x - start * width);
    const double de = std::abs(x - end * width);
    if (ds <= kCropHandleReach && ds <= de) return CropDrag::start;
    if (de <= kCropHandleReach) return CropDrag::end;
    return CropDrag::seek;
}

void CropSelection::down(double x, double width) {
    drag = hitTest(x, width);
    apply(x, width);
}

void CropSelection::apply(double x, double width) {
    const double f = width > 0 ? std::clamp(x / width, 0.0, 1.0) : 0.0;
    switch (drag) {
        case CropDrag::start:
            // The handles keep 0.02 apart: with end at 0.5, start stops at 0.48. The inner max
            // keeps the upper bound from falling below 0, as std::clamp needs ordered bounds.
            start = std::clamp(f, 0.0, std::max(0.0, end - kCropMinimumWidth));
            position = fractionToDuration(start);
            break;
        case CropDrag::end:
            end = std::clamp(f, std::min(1.0, start + kCropMinimumWidth), 1.0);
            break;
        case CropDrag::seek:
            position = fractionToDuration(std::clamp(f, start, end));
            break;
        case CropDrag::none:
            break;
    }
}

CropDrag CropSelection::up() {
    const CropDrag was = drag;
    drag = CropDrag::none;
    return was;
}

std::chrono::milliseconds CropSelection::fractionToDuration(double f) const {
    return std::chrono::milliseconds(
        std::llround(double(duration.count()) * std::clamp(f, 0.0, 1.0)));
}

double CropSelection::playheadFraction() const {
    if (duration.count() < 1) return start;
    return std::clamp(double(position.count()) / double(duration.count()), 0.0, 1.0);
}

CropRange CropSelection::range() const {
    // A selection within a thousandth of both edges counts as the whole audio. Otherwise both
    // bounds are given, even an unmoved one: 0 to 0.5 of 60000 ms reports 0 and 30000.
    if (start <= 0.001 && end >= 0.999) return {};
    return {fractionToDuration(start), fractionToDuration(end)};
}

QString cropExtensionFor(const std::optional<QString>& fileName) {
    if (!fileName) return QStringLiteral("mp3");
    // "take.WAV" gives wav, while "take." and "take.txt" fall back to mp3.
    const qsizetype dot = fileName->lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == fileName->size() - 1) return QStringLiteral("mp3");
    const QString ext = fileName->mid(dot + 1).toLower();
    static const QStringList known{
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("wav"), QStringLiteral("flac"),
        QStringLiteral("aac"), QStringLiteral("ogg"), QStringLiteral("mp4")};
    return known.contains(ext) ? ext : QStringLiteral("mp3");
}

QString formatCropTime(std::chrono::milliseconds duration) {
    // Truncated, not rounded: 65999 ms shows 1:05. Minutes are not split into hours, so a full
    // hour shows 60:00.
    const qint64 seconds = duration.count() / 1000;
    return QString::number(seconds / 60) + QLatin1Char(':') +
           QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QList<double> flatBars(double height) {
    return QList<double>(kCropBarCount, height);
}

QList<double> combineWaveformBars(const QList<QList<double>>& lists) {
    QList<double> bars = flatBars(0.15);
    if (lists.isEmpty()) return bars;
    for (int i = 0; i < kCropBarCount; ++i) {
        double best = 0.0;
        bool any = false;
        for (const auto& list : lists) {
            if (i >= list.size()) continue;
            best = any ? std::max(best, list[i]) : list[i];
            any = true;
        }
        bars[i] = best > 0 ? best : 0.15;
    }
    return bars;
}

QList<double> downsampleWaveform(const std::vector<std::pair<float, float>>& pixels) {
    const qint64 n = qint64(pixels.size());
    if (n <= 0) return flatBars(0.2);
    std::vector<double> peaks(kCropBarCount, 0.0);
    for (int i = 0; i < kCropBarCount; ++i) {
        const qint64 from = n * i / kCropBarCount;
        // Gives each bar at least one pixel: with 32 pixels, bars 0 and 1 both read pixel 0, since
        // 32 * 1 / 64 is 0. With 640 pixels each bar covers 10.
        const qint64 to = std::max(from + 1, n * (i + 1) / kCropBarCount);
        double peak = 0.0;
        for (qint64 p = from; p < to && p <= n - 1; ++p)
            peak = std::max(
                {peak, std::abs(double(pixels[p].first)), std::abs(double(pixels[p].second))});
        peaks[i] = peak;
    }
    const double top = *std::max_element(peaks.begin(), peaks.end());
    if (!(top > 0)) return flatBars(0.2);
    QList<double> bars;
    // Heights are relative to the loudest bar, and the exponent lifts quiet ones: a quarter of the
    // top gives about 0.38. The floor of 0.06 leaves silent bars a visible height.
    for (double peak : peaks) bars.append(std::clamp(std::pow(peak / top, 0.7), 0.06, 1.0));
    return bars;
}

}  // namespace md
