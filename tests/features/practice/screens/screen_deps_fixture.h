// What a practice session screen takes from the session rig: playback, the
// viewer, the store, the coach, the keyboard, the academy and the session's
// own dependencies. Each test adds the rest.
#pragma once
#include "features/omr/providers/omr_notifier.h"
#include "features/practice/providers/session_rig_fixture.h"
#include "features/practice/screens/training_screen.h"

namespace md::test {

inline TrainingScreenDeps screenDepsOver(SessionRig& rig, OmrNotifier* scores) {
    TrainingScreenDeps d;
    d.scores = scores;
    d.playback = &rig.rig.n();
    d.viewer = rig.viewer.get();
    d.store = rig.store.get();
    d.voice = rig.voice.get();
    d.midiInput = rig.keyboard.get();
    d.curriculum = &rig.academy;
    d.sessionDeps = [&rig] { return rig.sessionDeps(); };
    return d;
}

}  // namespace md::test
