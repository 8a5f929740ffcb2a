// Failures of the video encoder. Their message is the text the library
// receives as the "ENCODE_FAILED" answer's message.
#pragma once
#include <QString>
#include <stdexcept>

namespace md::host {

class EncoderError : public std::runtime_error {
public:
    explicit EncoderError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

    static EncoderError cannotAddVideoInput() {
        return EncoderError(QStringLiteral("Cannot add video input"));
    }
    static EncoderError frameAppendFailed() {
        return EncoderError(QStringLiteral("Frame append failed"));
    }
    static EncoderError videoWriterFailed() {
        return EncoderError(QStringLiteral("Video writer failed"));
    }
    static EncoderError noVideoTrack() {
        return EncoderError(QStringLiteral("No video track to compose"));
    }
    static EncoderError noExportSession() {
        return EncoderError(QStringLiteral("Could not create export session"));
    }
    static EncoderError exportFailed() { return EncoderError(QStringLiteral("Export failed")); }

private:
    QString message_;
};

// FFmpeg's own text for an error code, raised as an EncoderError.
[[noreturn]] void throwAvError(int code);
// Checks an FFmpeg result: negative codes raise their text.
inline int checkAv(int code) {
    if (code < 0) throwAvError(code);
    return code;
}

}  // namespace md::host
