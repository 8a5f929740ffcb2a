// The shell footer's view of the scheduler: install the result as
// shellHooks().nowPlaying.
#pragma once
#include <memory>

#include "shared/widgets/shell_hooks.h"

namespace md {
class PlaybackNotifier;
std::shared_ptr<NowPlayingSource> makeNowPlayingSource(PlaybackNotifier& playback);
}
