// Pictures of every onboarding step, narrow and wide.
#include <gtest/gtest.h>

#include "core/theme/app_fonts.h"
#include "features/onboarding/onboarding_screen_fixture.h"
#include "shots.h"

namespace md {
namespace {

// Walks the onboarding flow through steps 0 to 8 at two window sizes and writes a picture of each.
// Time is moved by the rig, and some steps get extra time or a choice first so that the picture
// shows them filled in.
TEST(OnboardingShots, EveryStepNarrowAndWide) {
    AppFonts::load();
    for (const QSize size : {QSize(480, 900), QSize(1280, 800)}) {
        test::ScreenRig s(size);
        // The tag goes into the file name, which keeps the second size from overwriting the first.
        const QString tag = size.width() < 800 ? QStringLiteral("narrow") : QStringLiteral("wide");
        for (int step = 0; step <= 8; ++step) {
            s.goTo(step);
            if (step == 1) s.rig.advance(900);
            if (step == 4) s.rig.advance(1500);
            if (step == 6) s.flow().selectStake(QStringLiteral("custom"));
            if (step == 7) {
                s.flow().setBlockerEnabled(true);
                s.flow().toggleBlockedApp(QStringLiteral("com.instagram.android"));
            }
            s.rig.advance(500);
            ASSERT_TRUE(s.screen.grab().save(
                shots::path(QStringLiteral("onboarding_%1_step%2.png").arg(tag).arg(step))));
            // Step 2 gives a second picture, 1100 ms after its main button is pressed.
            if (step == 2) {
                s.flow().handlePrimaryAction();
                s.rig.advance(400 + 700);
                s.screen.grab().save(
                    shots::path(QStringLiteral("onboarding_%1_step2_scan.png").arg(tag)));
                s.rig.advance(520);
            }
        }
    }
}

}  // namespace
}  // namespace md
