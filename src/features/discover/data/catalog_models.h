// The records of the online catalogue, read from the server's JSON. A value
// of the wrong JSON type fails the whole read with CatalogTypeError; absent
// and null values take their defaults.
#pragma once
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "core/errors.h"

namespace md {

class CatalogTypeError : public AppError {
public:
    using AppError::AppError;
};

struct CatalogSong {
    QString slug;
    QString title;
    QString artist;
    std::optional<QString> composer;
    QString aggregateDifficulty = QStringLiteral("intermediate");
    bool hasHostedScore = false;
    std::optional<QString> key;
    std::optional<double> tempoBpm;
    std::optional<int> measures;
    std::optional<QString> timeSignature;
    std::optional<QString> directDownloadUrl;

    static CatalogSong fromJson(const QJsonValue& json);
    QString subtitle() const;
    bool canHostOnDemand() const;
    bool operator==(const CatalogSong&) const = default;
};

struct CatalogScoreVersion {
    QMap<QString, QString> downloads;

    static CatalogScoreVersion fromJson(const QJsonValue& json);
    // "musicxml", else "xml", else "mxl".
    std::optional<QString> musicXmlUrl() const;
    bool operator==(const CatalogScoreVersion&) const = default;
};

struct CatalogSongDetail {
    CatalogSong song;
    QList<CatalogScoreVersion> versions;

    static CatalogSongDetail fromJson(const QJsonValue& json);
    // The first non-empty MusicXML address among the versions, in order.
    std::optional<QString> firstMusicXmlUrl() const;
    bool operator==(const CatalogSongDetail&) const = default;
};

// The songs taken from one answer: a search page asks for 20 and a course
// page for 5; an answer with more is cut here so that one page cannot hold
// the window (the course path draws only the nodes in view, so it takes more).
inline constexpr int kMaxSongsPerPage = 100;
inline constexpr int kMaxCourseSongsPerPage = 1000;

struct CatalogSearchPage {
    QList<CatalogSong> songs;
    int totalPages = 1;

    // Any body: a non-object gives no songs and one page.
    static CatalogSearchPage fromResponse(const QJsonValue& body);
    bool operator==(const CatalogSearchPage&) const = default;
};

struct PracticeSectionPage {
    QList<CatalogSong> songs;
    std::optional<QString> nextCursor;

    static PracticeSectionPage fromResponse(const QJsonValue& body);
    static const PracticeSectionPage& empty();
    bool hasMore() const { return nextCursor && !nextCursor->isEmpty() && !songs.isEmpty(); }
    bool operator==(const PracticeSectionPage&) const = default;
};

// The catalogue search's criteria. Deliberately without operator==: storing
// one always counts as a change.
struct DiscoverQuery {
    QString query;
    std::optional<QString> level;

    DiscoverQuery copyWith(std::optional<QString> newQuery = std::nullopt,
                           std::optional<QString> newLevel = std::nullopt,
                           bool clearLevel = false) const;
};

}  // namespace md
