/*
 * Reads the video site by running the program yt-dlp and turning its JSON into the client's types.
 * search and video go through _dumpJson, which runs one process to its end within a time and a
 * size limit. video keeps the JSON and the address under the video's identifier; audioStreams
 * reads that JSON, calling video itself when it is missing, and download needs the kept address. A
 * download is an object that owns its process and passes the output to the handlers as it arrives.
 */
#include "features/audio_import/data/link/yt_dlp_video_site_client.h"

#include <QCoroProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include "core/log.h"
#include "features/audio_import/data/link/link_rules.h"

namespace md {
namespace {

constexpr int kMetadataTimeoutMs = 60000;
// A video's metadata with all its formats is well under 2 MB.
constexpr qint64 kMaxJsonBytes = 8LL << 20;
// 16384 bytes. Only the last line of the error output is shown, so _dumpJson cuts it back to this
// tail whenever it passes four times the size.
constexpr qint64 kKeptErrorBytes = 16 * 1024;

VideoSiteError missingProgram() {
    return VideoSiteError(
        QStringLiteral("Reading YouTube links needs the program yt-dlp, which is not installed on "
                       "this computer."));
}

// yt-dlp reads many sites and other kinds of address; this keeps it to https links of the video
// site before anything is started.
void checkAddress(const QString& address) {
    const QUrl url(address);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || !isVideoSiteLink(address))
        throw VideoSiteError(
            QStringLiteral("Only https links to YouTube can be read on this computer."));
}

// Trimming first keeps a final newline from making the last line empty. Empty input gives an empty
// string, for which the callers put their own words; 300 characters bound what is shown.
QString lastLine(const QByteArray& text) {
    const QList<QByteArray> lines = text.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last()).trimmed().left(300);
}

// One running yt-dlp whose standard output is the audio. The connections use the process itself as
// their context, so the destructor can cut them in one call.
class ProcessDownload final : public AudioStreamDownload {
public:
    ProcessDownload(const QString& program, const QStringList& arguments,
                    AudioStreamHandlers handlers)
        : process_(new QProcess), handlers_(std::move(handlers)) {
        QProcess* p = process_;
        QObject::connect(p, &QProcess::readyReadStandardOutput, p, [this] {
            const QByteArray chunk = process_->readAllStandardOutput();
            if (!chunk.isEmpty() && handlers_.onChunk) handlers_.onChunk(chunk);
        });
        QObject::connect(p, &QProcess::readyReadStandardError, p, [this] {
            stderr_ += process_->readAllStandardError();
            // Reading keeps the pipe from filling up and stalling the program. Past 65536 bytes
            // only the last 16384 stay, which is enough for lastLine.
            if (stderr_.size() > 64 * 1024) stderr_ = stderr_.right(16 * 1024);
        });
        QObject::connect(p, &QProcess::finished, p, [this](int code, QProcess::ExitStatus status) {
            // Output may still be waiting when the process ends. It is handed on before onDone, so
            // onDone comes after the last chunk. onError can also follow chunks, as a download may
            // fail halfway.
            const QByteArray rest = process_->readAllStandardOutput();
            if (!rest.isEmpty() && handlers_.onChunk) handlers_.onChunk(rest);
            if (status == QProcess::NormalExit && code == 0) {
                if (handlers_.onDone) handlers_.onDone();
            } else if (handlers_.onError) {
                const QString why = lastLine(stderr_);
                handlers_.onError(why.isEmpty()
                                      ? QStringLiteral("yt-dlp stopped with status %1").arg(code)
                                      : why);
            }
        });
        QObject::connect(p, &QProcess::errorOccurred, p, [this](QProcess::ProcessError error) {
            // Only a failed start is reported here, because finished is not emitted for it. A
            // crash also raises this signal, but finished follows and reports it; handling both
            // would call onError twice.
            if (error == QProcess::FailedToStart && handlers_.onError)
                handlers_.onError(QStringLiteral("yt-dlp could not be started"));
        });
        // Started after the connections are made, so that no signal is missed.
        p->start(program, arguments, QIODevice::ReadOnly);
    }
    ~ProcessDownload() override {
        QProcess* p = process_;
        // Must come before the kill: waitForFinished can emit the output and finished signals,
        // which would call the handlers while this object is being destroyed.
        QObject::disconnect(p, nullptr, p, nullptr);
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            // Blocks this thread for up to two seconds while the killed process ends.
            p->waitForFinished(2000);
        }
        p->deleteLater();  // this may run inside one of its own signals
    }

private:
    QProcess* process_;
    AudioStreamHandlers handlers_;
    QByteArray stderr_;
};

// Reports its failure from the event loop, never after it is gone.
class FailedDownload final : public AudioStreamDownload {
public:
    FailedDownload(std::function<void(const QString&)> fail, QString why) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [fail, why] {
            if (fail) fail(why);
        });
        // Zero milliseconds means the next turn of the event loop, after download() has returned,
        // so the caller already holds the object when it hears of the failure. Destroying the
        // object destroys the timer and with it the pending call.
        timer_.start(0);
    }

private:
    QTimer timer_;
};

}  // namespace

YtDlpVideoSiteClient::YtDlpVideoSiteClient(QString program) : program_(std::move(program)) {}

QString YtDlpVideoSiteClient::_program() const {
    if (!program_.isEmpty()) return program_;
    // Searched on each call and not remembered, so a program installed while the application runs
    // is found the next time. Empty when there is none.
    return QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
}

// Translates the names used by the application into those yt-dlp knows. Other names are dropped,
// and when none is left the callers omit the option.
QStringList YtDlpVideoSiteClient::playerClientArgument(const QStringList& clients) {
    QStringList names;
    for (const QString& c : clients) {
        if (c == QLatin1String("ANDROID_VR"))
            names.append(QStringLiteral("android_vr"));
        else if (c == QLatin1String("TVHTML5"))
            names.append(QStringLiteral("tv"));
    }
    return names;
}

// Runs yt-dlp once and returns the JSON object it prints; any other outcome throws a
// VideoSiteError. The process and its buffers are locals of the coroutine and live across its
// waits.
Task<QJsonObject> YtDlpVideoSiteClient::_dumpJson(QStringList arguments) {
    const QString program = _program();
    if (program.isEmpty()) throw missingProgram();
    QProcess process;
    // Taken as it arrives: a program that floods its output is stopped at the
    // limit instead of filling the process's buffers.
    QByteArray out;
    QByteArray err;
    bool flooded = false;
    // Declared after the process and the buffers, so it is destroyed first. That removes the
    // connections before the variables their lambdas refer to are gone, also when an exception
    // leaves the coroutine.
    QObject context;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &context, [&] {
        if (flooded) return;
        out += process.readAllStandardOutput();
        if (out.size() > kMaxJsonBytes) {
            flooded = true;
            out.clear();
            process.kill();
        }
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, &context, [&] {
        err += process.readAllStandardError();
        if (err.size() > 4 * kKeptErrorBytes) err = err.right(kKeptErrorBytes);
    });
    auto starting = qCoro(process).start(program, arguments, QIODevice::ReadOnly);
    if (!co_await std::move(starting)) throw missingProgram();
    auto finishing = qCoro(process).waitForFinished(kMetadataTimeoutMs);
    const bool finished = co_await std::move(finishing);
    // The process is stopped and waited for before the throw, so the QProcess is not destroyed
    // while its program still runs in the usual case.
    if (!finished) {
        process.kill();
        process.waitForFinished(2000);
        throw VideoSiteError(QStringLiteral("yt-dlp did not answer within a minute."));
    }
    if (!flooded) out += process.readAllStandardOutput();
    // The size is tested again because the last read, after the process ended, can pass the limit
    // too. This comes before the exit status, since a process killed for flooding would otherwise
    // be reported as one that could not read the video.
    if (flooded || out.size() > kMaxJsonBytes) {
        log::write(
            QStringLiteral("AudioImport"),
            QStringLiteral("yt-dlp stopped: its answer passed %1 MiB").arg(kMaxJsonBytes >> 20));
        throw VideoSiteError(QStringLiteral("yt-dlp answered too much."));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString why = lastLine(err + process.readAllStandardError());
        throw VideoSiteError(why.isEmpty() ? QStringLiteral("yt-dlp could not read this video.")
                                           : why);
    }
    const QJsonDocument doc = QJsonDocument::fromJson(out);
    // False for text that does not parse and also for valid JSON that is not an object, such as an
    // array.
    if (!doc.isObject()) throw VideoSiteError(QStringLiteral("yt-dlp gave an unreadable answer."));
    co_return doc.object();
}

Task<QList<VideoSearchHit>> YtDlpVideoSiteClient::search(QString query) {
    // The flat listing returns the hits without opening each video, and "ytsearch10:" asks for ten
    // of them. What follows "--" is not read as an option.
    const QStringList args{QStringLiteral("--dump-single-json"), QStringLiteral("--flat-playlist"),
                           QStringLiteral("--no-warnings"), QStringLiteral("--"),
                           QStringLiteral("ytsearch10:") + query};
    auto dumping = _dumpJson(args);
    const QJsonObject result = co_await std::move(dumping);
    QList<VideoSearchHit> hits;
    for (const QJsonValue& v : result.value(QLatin1String("entries")).toArray()) {
        const QJsonObject e = v.toObject();
        VideoSearchHit hit;
        hit.videoId = e.value(QLatin1String("id")).toString();
        // A hit without an identifier could not be opened later, so it is left out.
        if (hit.videoId.isEmpty()) continue;
        hit.title = e.value(QLatin1String("title")).toString();
        // The uploader is the fallback for a channel that is missing or null.
        hit.author = e.value(QLatin1String("channel"))
                         .toString(e.value(QLatin1String("uploader")).toString());
        const QJsonValue d = e.value(QLatin1String("duration"));
        // A missing or null duration stays absent instead of becoming 0; fractions are cut, so
        // 187.6 becomes 187 seconds.
        if (d.isDouble()) hit.duration = std::chrono::seconds(qint64(d.toDouble()));
        hit.isLive = e.value(QLatin1String("live_status")).toString() == QLatin1String("is_live") ||
                     e.value(QLatin1String("is_live")).toBool();
        hits.append(hit);
    }
    co_return hits;
}

Task<VideoDetails> YtDlpVideoSiteClient::video(QString address) {
    checkAddress(address);
    // Kept in the member because download passes the same clients again; the format identifiers
    // come from the answer these clients gave.
    playerClients_ = playerClientArgument(kVideoPlayerClients);
    QStringList args{QStringLiteral("--dump-single-json"), QStringLiteral("--no-playlist"),
                     QStringLiteral("--no-warnings")};
    if (!playerClients_.isEmpty())
        args << QStringLiteral("--extractor-args")
             << QStringLiteral("youtube:player_client=") + playerClients_.join(QLatin1Char(','));
    args << QStringLiteral("--") << address;
    auto dumping = _dumpJson(args);
    const QJsonObject info = co_await std::move(dumping);
    VideoDetails details{info.value(QLatin1String("id")).toString(),
                         info.value(QLatin1String("title")).toString()};
    if (details.videoId.isEmpty())
        throw VideoSiteError(QStringLiteral("This video does not exist."));
    // Stored under the identifier from the answer, not one taken from the address, since the
    // stream identifiers are built from it as well.
    infos_.insert(details.videoId, info);
    addresses_.insert(details.videoId, address);
    co_return details;
}

QList<AudioStreamInfo> YtDlpVideoSiteClient::audioStreamsOf(const QJsonObject& info) {
    QList<AudioStreamInfo> streams;
    const QString videoId = info.value(QLatin1String("id")).toString();
    for (const QJsonValue& v : info.value(QLatin1String("formats")).toArray()) {
        const QJsonObject f = v.toObject();
        // Audio-only means that the video codec is given as "none" and an audio codec is named. A
        // format that does not state its video codec is skipped.
        if (f.value(QLatin1String("vcodec")).toString() != QLatin1String("none")) continue;
        const QString acodec = f.value(QLatin1String("acodec")).toString();
        if (acodec.isEmpty() || acodec == QLatin1String("none")) continue;
        const QString ext = f.value(QLatin1String("ext")).toString();
        AudioStreamInfo s;
        // Video and format identifier joined by a slash, as in "abcdefghijk/140"; download splits
        // it at the first slash to find the address and the format.
        s.id = videoId + QLatin1Char('/') + f.value(QLatin1String("format_id")).toString();
        s.container = (ext == QLatin1String("m4a") || ext == QLatin1String("mp4"))
                          ? QStringLiteral("mp4")
                          : ext;
        // yt-dlp gives the rate in kilobits per second: 129.5 becomes 129500, and a missing rate
        // becomes 0.
        s.bitrate = qint64(f.value(QLatin1String("abr")).toDouble() * 1000);
        const QJsonValue size = f.value(QLatin1String("filesize"));
        // The exact size is preferred, then the estimate; with neither the result is 0, which
        // stands for unknown.
        s.sizeBytes = size.isDouble()
                          ? qint64(size.toDouble())
                          : qint64(f.value(QLatin1String("filesize_approx")).toDouble());
        streams.append(s);
    }
    return streams;
}

Task<QList<AudioStreamInfo>> YtDlpVideoSiteClient::audioStreams(QString videoId,
                                                                QStringList playerClients) {
    if (!infos_.contains(videoId)) {
        // Lets a caller ask for streams without calling video first. Failures of that read pass on
        // to the caller.
        auto reading = video(canonicalWatchUrl(videoId));
        co_await std::move(reading);
    }
    (void)playerClients;  // asked for when the video was read
    co_return audioStreamsOf(infos_.value(videoId));
}

std::unique_ptr<AudioStreamDownload> YtDlpVideoSiteClient::download(const AudioStreamInfo& stream,
                                                                    AudioStreamHandlers handlers) {
    const QString program = _program();
    const qsizetype slash = stream.id.indexOf(QLatin1Char('/'));
    const QString videoId = stream.id.left(slash);
    const QString format = stream.id.mid(slash + 1);
    // These cases are reported through onError like a failure during the download, so the caller
    // has one path for both. The address is known only after video has read it and until close.
    if (program.isEmpty() || slash < 0 || !addresses_.contains(videoId)) {
        const QString why = program.isEmpty() ? missingProgram().message()
                                              : QStringLiteral("Unknown audio stream.");
        return std::make_unique<FailedDownload>(handlers.onError, why);
    }
    // "-o -" sends the audio to standard output, where ProcessDownload picks it up, so no file is
    // written. "-f" selects exactly the stream that was chosen.
    QStringList args{QStringLiteral("--quiet"),   QStringLiteral("--no-warnings"),
                     QStringLiteral("--no-part"), QStringLiteral("--no-playlist"),
                     QStringLiteral("-f"),        format,
                     QStringLiteral("-o"),        QStringLiteral("-")};
    if (!playerClients_.isEmpty())
        args << QStringLiteral("--extractor-args")
             << QStringLiteral("youtube:player_client=") + playerClients_.join(QLatin1Char(','));
    args << QStringLiteral("--") << addresses_.value(videoId);
    return std::make_unique<ProcessDownload>(program, args, std::move(handlers));
}

// Stream identifiers handed out earlier are unknown to download from here on. Downloads already
// running go on, because each owns its process.
void YtDlpVideoSiteClient::close() {
    infos_.clear();
    addresses_.clear();
}

}  // namespace md
