// The arithmetic of the audio cropper: where a touch lands, how a drag
// moves the handles, which range is reported, and the 64 waveform bars.
// Plain values only, so the panel and video export share it.
#pragma once
#include <QList>
#include <QString>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace md {

enum class CropDrag { none, start, end, seek };

inline constexpr int kCropBarCount = 64;
inline constexpr double kCropMinimumWidth = 0.02;
inline constexpr double kCropHandleReach = 32.0;

struct CropRange {
    std::optional<std::chrono::milliseconds> start;  // both absent: the whole audio
    std::optional<std::chrono::milliseconds> end;
    bool operator==(const CropRange&) const = default;
};

struct CropSelection {
    double start = 0.0;  // fractions of the duration
    double end = 1.0;
    std::chrono::milliseconds duration{0};
    std::chrono::milliseconds position{0};
    CropDrag drag = CropDrag::none;

    CropDrag hitTest(double x, double width) const;
    // A touch goes down (tap or drag start): picks the handle, then applies.
    void down(double x, double width);
    void apply(double x, double width);
    // Ends the gesture; the drag mode it had.
    CropDrag up();
    std::chrono::milliseconds fractionToDuration(double f) const;
    double playheadFraction() const;
    CropRange range() const;
    bool operator==(const CropSelection&) const = default;
};

// "mp3" unless the name ends in a known audio extension (lower-cased).
QString cropExtensionFor(const std::optional<QString>& fileName);
// "1:05".
QString formatCropTime(std::chrono::milliseconds duration);

// Bar i is the highest bar i of all lists; a result not above 0 is 0.15.
QList<double> combineWaveformBars(const QList<QList<double>>& lists);
// 64 bars in 0.06..1 from (min, max) pairs, or 64 x 0.2 when silent or empty.
QList<double> downsampleWaveform(const std::vector<std::pair<float, float>>& pixels);
QList<double> flatBars(double height);

}  // namespace md
