// The panel on which the user picks the part of an audio to work with: one
// combined waveform for all audios (played together), a start and an end
// handle, a seekable playhead and a looped preview. Reports the range through
// onCropChanged; the caller trims.
#pragma once
#include <QColor>
#include <QLabel>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "features/audio_import/data/crop/audio_cropper_session.h"
#include "features/audio_import/widgets/crop_waveform_painter.h"

namespace md {

class CropWaveformArea : public QWidget {
public:
    CropWaveformArea(AudioCropperSession& session, QColor accent, QWidget* parent = nullptr);
    static constexpr int kHeight = 56;
    CropPaintInput paintInput() const;
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void onState();
    AudioCropperSession& session_;
    QColor accent_;
    CropPaintInput last_;
    bool wasLoading_ = true;
    double opacity_ = 0.4;
    QVariantAnimation* fade_;
};

class AudioCropper : public QWidget {
public:
    AudioCropper(QList<QByteArray> audios, QColor accent, QString title,
                 std::optional<QString> fileName, std::function<void(CropRange)> onCropChanged,
                 AudioCropperDeps deps = {}, QWidget* parent = nullptr);
    ~AudioCropper() override;

    AudioCropperSession& session() { return *session_; }
    CropWaveformArea* area() const { return area_; }
    QString title() const { return title_; }
    QString selectionText() const;
    QString startText() const;
    QString endText() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    std::unique_ptr<AudioCropperSession> session_;
    QString title_;
    QColor accent_;
    CropWaveformArea* area_ = nullptr;
    QLabel* selection_ = nullptr;
    QLabel* start_ = nullptr;
    QLabel* end_ = nullptr;
    QLabel* unreadable_ = nullptr;
    class PlayButton* play_ = nullptr;
};

}  // namespace md
