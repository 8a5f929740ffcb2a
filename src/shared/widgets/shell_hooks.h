// What the responsive shell needs of subsystems built elsewhere, set from
// outside: the dropped-files handler, the "/score" id resolution and the
// playback state shown in the now-playing footer.
#pragma once
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

#include "routing/page_routes.h"

namespace md {

struct DroppedFile {
    QString path;
    QByteArray bytes;  // empty when the platform supplied none
};

// The playback values the footer shows and the toggle it calls.
class NowPlayingSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isPlaying() const = 0;
    virtual int bpm() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;

Q_SIGNALS:
    // isPlaying or bpm changed.
    void changed();
};

struct ShellHooks {
    // Called with the dropped files and the shell that received them; not
    // awaited. Without a handler drops are logged and ignored.
    std::function<void(QList<DroppedFile> files, QWidget* shell)> onFilesDropped;
    // Called once per shell on "/score" routes with the route's settings.
    std::function<void(const RouteSettings& route, QWidget* shell)> resolveScore;
    std::shared_ptr<NowPlayingSource> nowPlaying;
};

ShellHooks& shellHooks();

}  // namespace md
