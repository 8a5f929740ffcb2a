#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "features/onboarding/widgets/choice_card.h"
#include "features/onboarding/widgets/choice_steps.h"
#include "features/onboarding/widgets/instrument_step.h"
#include "onboarding_screen_fixture.h"

namespace md {
namespace {

using test::ScreenRig;

TEST(OnboardingScreenTest, TwoColumnsFrom800Wide) {
    for (const int width : {799, 800}) {
        ScreenRig s(QSize(width, 900));
        EXPECT_EQ(s.screen.isTwoColumn(), width >= 800) << width;
        EXPECT_LE(s.screen.cardGeometry().width(), 480);
        EXPECT_LE(s.screen.cardGeometry().height(), 420);
        s.goTo(4);
        EXPECT_LE(s.screen.cardGeometry().height(), 580);
        EXPECT_GT(s.screen.cardGeometry().height(), 420);
    }
}

TEST(OnboardingScreenTest, FrameFollowsTheSteps) {
    ScreenRig s(QSize(1200, 900));
    EXPECT_TRUE(s.screen.backButton()->isHidden());
    EXPECT_EQ(s.screen.titleLabel()->text(), QStringLiteral("What's your instrument?"));
    EXPECT_EQ(s.screen.contentKey(), QStringLiteral("step0_instruments"));
    QTest::mouseClick(s.screen.primaryButton(), Qt::LeftButton);
    s.rig.advance(10);
    EXPECT_EQ(s.flow().state().currentStep, 1);
    EXPECT_FALSE(s.screen.backButton()->isHidden());
    EXPECT_EQ(s.screen.contentKey(), QStringLiteral("step0_welcome"));
    s.goTo(2);
    s.flow().handlePrimaryAction();
    s.rig.advance(500);
    ASSERT_EQ(s.screen.contentKey(), QStringLiteral("step2_scan"));
    EXPECT_FALSE(s.screen.primaryButton()->isEnabled());
    EXPECT_EQ(s.screen.primaryButton()->text(), QStringLiteral("Scanning..."));
    EXPECT_EQ(s.flow().buttonLabel(), QStringLiteral("Scanning..."));
    QTest::mouseClick(s.screen.backButton(), Qt::LeftButton);
    s.rig.advance(10);
    EXPECT_EQ(s.flow().state().currentStep, 1);
}

TEST(OnboardingScreenTest, InstrumentCardsAndPages) {
    ScreenRig s(QSize(1200, 900));
    auto* step = qobject_cast<onboarding::InstrumentStep*>(s.screen.content());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->pages()->currentIndex(), 1);
    step->goToPage(0);
    s.rig.advance(350);  // the slide
    EXPECT_EQ(s.flow().state().instrumentPage, 0);
    step->cardFor(QStringLiteral("Drums"))->tap();
    EXPECT_EQ(s.flow().state().selectedInstruments, QStringList{QStringLiteral("Drums")});
}

}  // namespace
}  // namespace md
