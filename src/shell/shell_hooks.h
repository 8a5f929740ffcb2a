// What the responsive shell needs of subsystems built elsewhere, set from
// outside: the dropped-files handler, the "/score" id resolution and the
// sources of shell_sources.h.
#pragma once
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

#include "routing/page_routes.h"
#include "shared/utils/dropped_file.h"
#include "shell/shell_sources.h"

namespace md {

struct ShellHooks {
    // Called with the dropped files and the shell that received them; not
    // awaited. Without a handler drops are logged and ignored.
    std::function<void(QList<DroppedFile> files, QWidget* shell)> onFilesDropped;
    // Called once per shell on "/score" routes with the route's settings.
    std::function<void(const RouteSettings& route, QWidget* shell)> resolveScore;
    std::shared_ptr<NowPlayingSource> nowPlaying;
    // Unset: the account footer names a guest and no now-playing footer shows.
    std::shared_ptr<CurrentUserSource> currentUser;
    // Unset: the account footer keeps its gradient disc.
    std::shared_ptr<AccountPhotoSource> accountPhotos;
    std::shared_ptr<CurrentScoreSource> currentScore;
};

ShellHooks& shellHooks();

}  // namespace md
