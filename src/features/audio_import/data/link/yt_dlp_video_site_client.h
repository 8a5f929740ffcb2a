// The video-site client over a locally installed yt-dlp program, run with
// an argument list (never a shell) and only for https links of the video
// site. Absent program: every call fails with a message naming it.
#pragma once
#include <QHash>
#include <QJsonObject>

#include "features/audio_import/data/link/video_site_client.h"

namespace md {

class YtDlpVideoSiteClient final : public VideoSiteClient {
public:
    // `program` empty: "yt-dlp" looked up on PATH.
    explicit YtDlpVideoSiteClient(QString program = {});

    Task<QList<VideoSearchHit>> search(QString query) override;
    Task<VideoDetails> video(QString address) override;
    Task<QList<AudioStreamInfo>> audioStreams(QString videoId, QStringList playerClients) override;
    std::unique_ptr<AudioStreamDownload> download(const AudioStreamInfo& stream,
                                                  AudioStreamHandlers handlers) override;
    void close() override;

    // yt-dlp's names of the site's player clients ("ANDROID_VR" -> "android_vr").
    static QStringList playerClientArgument(const QStringList& clients);
    static QList<AudioStreamInfo> audioStreamsOf(const QJsonObject& info);

private:
    QString _program() const;
    Task<QJsonObject> _dumpJson(QStringList arguments);

    QString program_;
    QStringList playerClients_;
    QHash<QString, QJsonObject> infos_;  // by video id
    QHash<QString, QString> addresses_;  // by video id
};

}  // namespace md
