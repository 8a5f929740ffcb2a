// How long a REST request may take in all and how large its reply may be,
// by endpoint. A reply that trickles in can still end only at the deadline;
// one past its size limit fails while it is read.
#pragma once
#include <QByteArray>
#include <QString>
#include <chrono>

namespace md {

// JSON answers of the catalogue, the academy, the leagues and the jobs.
inline constexpr qint64 kJsonReplyLimit = 4LL << 20;
// A link import answers with the audio itself (25 MB of audio in base64).
inline constexpr qint64 kLinkImportReplyLimit = 40LL << 20;

struct EndpointLimits {
    std::chrono::milliseconds deadline;
    qint64 maxBodyBytes;
};

EndpointLimits restEndpointLimits(const QByteArray& method, const QString& path);

}  // namespace md
