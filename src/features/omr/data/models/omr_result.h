// The open score and the small value types that travel with it.
#pragma once
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace md {

enum class OmrProvider { audiveris, gemini, oemer, ommr4all, rodan, cache };
QString toWireString(OmrProvider provider);
// Exact wire string match; any other text gives audiveris.
OmrProvider omrProviderFromString(const QString& text);

struct OmrResult {
    QString musicXml;
    OmrProvider provider = OmrProvider::cache;
    qint64 processingMs = 0;
    std::optional<QString> hash;
    std::optional<QString> id;

    bool operator==(const OmrResult&) const = default;
    OmrResult copyWith(std::optional<QString> newId) const {
        OmrResult r = *this;
        r.id = std::move(newId);
        return r;
    }
    // "musicXml", "provider", "processingMs" required; HiveTypeError-like
    // md::AppError on a missing or mistyped member.
    static OmrResult fromJson(const QJsonObject& json);
};
size_t qHash(const OmrResult& r, size_t seed = 0);

struct OmrProgress {
    OmrProgress() = default;
    OmrProgress(int current_, int total_, QString message_, bool pageMode_)
        : current(current_), total(total_), message(std::move(message_)), pageMode(pageMode_) {}

    int current = 0;
    int total = 0;
    QString message;
    bool pageMode = false;
    // In page mode, what the job document of page `current` last said:
    // its percent (none before its first report) and whether it is queued.
    std::optional<int> jobPercent;
    bool jobQueued = false;
    bool operator==(const OmrProgress&) const = default;
};

struct CapturedImage {
    QByteArray bytes;
    QString path;
    bool operator==(const CapturedImage&) const = default;
};

}  // namespace md
