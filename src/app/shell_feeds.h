// The shell's sources over the features: install the results in shellHooks().
#pragma once
#include <memory>

#include "shell/shell_sources.h"

namespace md {
class AuthService;
class OmrNotifier;
class PlaybackNotifier;
class AvatarImages;

// Signals on every change of the sign-in state.
std::shared_ptr<CurrentUserSource> makeCurrentUserSource(AuthService& auth);
// Keeps the last photo it loaded, by its address.
std::shared_ptr<AccountPhotoSource> makeAccountPhotoSource(std::shared_ptr<AvatarImages> images);
// Signals on every change of the recognition state.
std::shared_ptr<CurrentScoreSource> makeCurrentScoreSource(OmrNotifier& omr);
// Signals only when playing or the tempo changes.
std::shared_ptr<NowPlayingSource> makeNowPlayingSource(PlaybackNotifier& playback);
}  // namespace md
