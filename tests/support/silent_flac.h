// Silent recordings of a chosen length, made by the ffmpeg program as FLAC.
// Written through a pipe, a file's header holds no length, so a reader can
// only learn it by decoding.
#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

namespace md::test {

// Starts ffmpeg writing `seconds` of `source` (a lavfi silence) to `path`.
inline void startSilentFlac(QProcess& ffmpeg, const QString& path, int seconds,
                            bool declaresLength,
                            const QString& source = QStringLiteral("anullsrc=r=8000:cl=mono")) {
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     source,               QStringLiteral("-t"),    QString::number(seconds),
                     QStringLiteral("-c:a"), QStringLiteral("flac")};
    if (declaresLength) {
        args << path;
    } else {
        args << QStringLiteral("-f") << QStringLiteral("flac") << QStringLiteral("-");
        ffmpeg.setStandardOutputFile(path);
    }
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
}

}  // namespace md::test
