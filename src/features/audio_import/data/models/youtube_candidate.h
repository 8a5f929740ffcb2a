// One video-site search hit offered for a music-service link.
#pragma once
#include <QString>

namespace md {

struct YouTubeCandidate {
    QString videoId;
    QString title;
    QString author;
    QString duration;  // "3:07", empty when unknown
    QString thumbnailUrl;

    QString watchUrl() const;
    bool operator==(const YouTubeCandidate&) const = default;
};

}  // namespace md
