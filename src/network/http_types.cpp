/*
 * Keeps headers as a list that setHeader holds to one entry per name, and gives failure kinds
 * their names. The origin-bound names form a separate list that only marks headers; the values
 * stay with the others.
 */
#include "network/http_types.h"

namespace md {

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    removeHeader(name);
    headers.append({name, value});
}

void HttpRequest::setOriginBoundHeader(const QByteArray& name, const QByteArray& value) {
    // A repeated call replaces the value without listing the name twice, provided the spelling is
    // the same, as contains() compares case.
    setHeader(name, value);
    if (!originBoundHeaders.contains(name)) originBoundHeaders.append(name);
}

// The origin-bound mark stays, so a header set again under this name is still bound.
void HttpRequest::removeHeader(const QByteArray& name) {
    headers.removeIf(
        [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

std::optional<QByteArray> HttpRequest::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return std::nullopt;
}

// Without a default label, compilers can warn when a new kind has no name here.
QString failureKindName(HttpFailureKind kind) {
    switch (kind) {
    case HttpFailureKind::connectionTimeout: return QStringLiteral("connectionTimeout");
    case HttpFailureKind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case HttpFailureKind::deadline:
        return QStringLiteral("deadline");
    case HttpFailureKind::connectionError: return QStringLiteral("connectionError");
    case HttpFailureKind::badResponse: return QStringLiteral("badResponse");
    case HttpFailureKind::badCertificate: return QStringLiteral("badCertificate");
    case HttpFailureKind::refusedAddress: return QStringLiteral("refusedAddress");
    case HttpFailureKind::refusedRedirect: return QStringLiteral("refusedRedirect");
    case HttpFailureKind::tooLarge: return QStringLiteral("tooLarge");
    case HttpFailureKind::cancel: return QStringLiteral("cancel");
    case HttpFailureKind::unknown: break;
    }
    return QStringLiteral("unknown");
}

}  // namespace md
