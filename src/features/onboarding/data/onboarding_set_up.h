// What the end of the first-run flow managed to set up, part by part, so
// that the last step claims only what was done.
#pragma once

namespace md {

enum class SetUpPart { done, failed, notChosen };

struct OnboardingSetUpOutcome {
    SetUpPart plan = SetUpPart::notChosen;     // instruments and daily goal on the server
    SetUpPart coins = SetUpPart::notChosen;    // the stake of the welcome coins
    SetUpPart blocker = SetUpPart::notChosen;  // the app blocker
    bool operator==(const OnboardingSetUpOutcome&) const = default;
};

}  // namespace md
