// The onboarding screen over the flow rig, moved step by step as a user would.
#pragma once
#include <QSize>

#include "features/onboarding/screens/onboarding_screen.h"
#include "onboarding_fixture.h"

namespace md::test {

struct ScreenRig {
    explicit ScreenRig(QSize size) : screen(rig.deps(), nullptr) {
        screen.resize(size);
        screen.show();
        rig.advance(10);
    }
    OnboardingFlow& flow() { return screen.flow(); }
    // Moves the screen's own flow to a step the way a user would.
    void goTo(int step) {
        while (flow().state().currentStep < step) {
            const int at = flow().state().currentStep;
            if (at == 2 && !flow().state().scanComplete) {
                flow().handlePrimaryAction();
                rig.advance(400 + 1200 + 20);
            } else if (at == 3 && !flow().state().importSource) {
                flow().triggerImport(QStringLiteral("spotify"));
                rig.advance(2100);
            } else {
                flow().handlePrimaryAction();
                rig.advance(at == 3 ? 1400 : 450);
            }
        }
    }
    FlowRig rig;
    OnboardingScreen screen;
};

}  // namespace md::test
