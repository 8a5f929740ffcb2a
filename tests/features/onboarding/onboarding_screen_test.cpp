/*
 * Drives the whole onboarding screen through ScreenRig, which owns the flow's fakes and moves time
 * on with rig.advance. Tests act by clicking the screen's buttons or calling its flow, advance
 * past the animation concerned, then read the widgets back. The waits matter: a check made too
 * early or too late sees a different stage of a cross-fade or a scan. The ready card is also
 * compared with the library's RecordCard, so the two must word tempo and key alike.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include "features/library/widgets/record_card.h"
#include "features/onboarding/widgets/choice_card.h"
#include "features/onboarding/widgets/choice_steps.h"
#include "features/onboarding/widgets/instrument_step.h"
#include "onboarding_screen_fixture.h"
#include "shared/widgets/cross_fade_button.h"
#include "shared/widgets/keyboard_navigation.h"
#include "shared/widgets/label_cross_fade.h"
#include "support/test_support.h"

namespace md {
namespace {

using test::ScreenRig;

// The ready card against the file of the piece the hand-over opens, and
// against that piece's card in the library.
TEST(OnboardingScreenTest, TheReadyCardTellsTheDemoPieceAsItsLibraryCardDoes) {
    // Wraps the given elements in the smallest score used here: one part with one measure.
    const auto score = [](const char* body) {
        return QStringLiteral(
                   "<score-partwise><part id=\"P1\"><measure number=\"1\">%1</measure>"
                   "</part></score-partwise>")
            .arg(QString::fromUtf8(body));
    };
    // The tempo comes from the first sound element; if that one names none, the default of 120 is
    // shown even when a later sound says 72. A metronome mark counts when there is no sound
    // element. Fifths -1 without a mode reads as F Major, and 3 with minor as F♯ Minor. With no
    // piece at all, the card shows fixed texts that lack "(default)" and shorten "Major".
    const struct {
        const char* name;
        std::optional<QString> musicXml;  // none: an empty library
        const char* tempo;
        const char* key;
    } cases[] = {
        {"tempo and key in the file",
         score("<attributes><key><fifths>0</fifths><mode>major</mode></key></attributes>"
               "<direction><sound tempo=\"110\"/></direction>"),
         "110 BPM", "Key: C Major"},
        {"the first sound names no tempo",
         score("<attributes><key><fifths>-1</fifths></key></attributes>"
               "<direction><sound dynamics=\"80\"/></direction>"
               "<direction><sound tempo=\"72\"/></direction>"),
         "120 BPM (default)", "Key: F Major"},
        {"a metronome mark only",
         score("<attributes><key><fifths>3</fifths><mode>minor</mode></key></attributes>"
               "<direction><direction-type><metronome><beat-unit>quarter</beat-unit>"
               "<per-minute>66</per-minute></metronome></direction-type></direction>"),
         "66 BPM", "Key: F♯ Minor"},
        {"no tempo and no key", score("<note><rest/></note>"), "120 BPM (default)", "Key: C Major"},
        {"no demo piece", std::nullopt, "120 BPM", "Key: F Maj"},
    };
    // One rig serves all the cases; each goes from step 7 to 8 and back again.
    ScreenRig s(QSize(1200, 900));
    s.goTo(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap record;
        // Without clearing, the record of the case before would still be there for the
        // empty-library case.
        s.rig.scans.clear();
        if (c.musicXml) {
            record = {{QStringLiteral("id"), QStringLiteral("demo-") + QString::fromUtf8(c.name)},
                      {QStringLiteral("hash"), QStringLiteral("h")},
                      {QStringLiteral("musicXml"), *c.musicXml},
                      {QStringLiteral("title"), QStringLiteral("Happy Birthday")},
                      {QStringLiteral("savedAt"), 1}};
            s.rig.scans = {record};
        }
        // The last step is built afresh each time it is reached.
        s.goTo(8);
        // The step has no meta-object of its own: findChild would take any widget.
        onboarding::ReadyStep* ready = nullptr;
        for (QWidget* w : s.screen.findChildren<QWidget*>())
            if (auto* step = dynamic_cast<onboarding::ReadyStep*>(w)) ready = step;
        ASSERT_TRUE(ready);
        // Copied by value, because going back below leaves the step that owns the details.
        const onboarding::ReadyDetails shown = ready->details();
        // Goes back before the checks, so that the early continue below also leaves the screen on
        // step 7 for the next case.
        s.flow().handleBack();
        s.rig.advance(450);
        EXPECT_EQ(shown.tempo, QString::fromUtf8(c.tempo));
        EXPECT_EQ(shown.key, QString::fromUtf8(c.key));
        // An empty library has no card to compare with.
        if (!c.musicXml) continue;
        const RecordCard card(record, true);
        // The library card joins its facts with " · " and puts the tempo last, so the ready card's
        // tempo must match it to the letter, "(default)" included.
        EXPECT_TRUE(card.factsLine().endsWith(QStringLiteral(" · ") + shown.tempo))
            << card.factsLine().toStdString();
        EXPECT_EQ(QStringLiteral("Key: ") + card.keyLine(), shown.key);
    }
}

TEST(OnboardingScreenTest, TwoColumnsFrom800Wide) {
    // Tests both sides of the breakpoint: 799 stays in one column, 800 is the first width with
    // two.
    for (const int width : {799, 800}) {
        ScreenRig s(QSize(width, 900));
        EXPECT_EQ(s.screen.isTwoColumn(), width >= 800) << width;
        EXPECT_LE(s.screen.cardGeometry().width(), 480);
        EXPECT_LE(s.screen.cardGeometry().height(), 420);
        s.goTo(4);
        // Step 4 may grow its card beyond the usual 420 limit, up to 580.
        EXPECT_LE(s.screen.cardGeometry().height(), 580);
        EXPECT_GT(s.screen.cardGeometry().height(), 420);
    }
}

// A screen just shown has no focused control: its first Tab still goes by
// reading order, to the choices of the left column, and "Continue" on the
// right comes after all of them.
TEST(OnboardingScreenTest, TabWalksTheChoicesBeforeContinue) {
    installKeyboardNavigation();
    ScreenRig s({1200, 700});
    ASSERT_TRUE(s.screen.isTwoColumn());
    s.screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.screen));
    // Showing or activating the window may already have focused a control, and the first Tab would
    // then start from there.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    QWidget* cont = s.screen.primaryButton();
    const int rightColumn = cont->mapTo(&s.screen, QPoint(0, 0)).x();
    QList<QWidget*> round;
    // Tabs until a widget comes round again, which closes the circle; 60 is only a stop in case it
    // never does.
    for (int i = 0; i < 60; ++i) {
        // The key goes to the window and not to a widget, since nothing has the focus at the first
        // press.
        QTest::keyClick(s.screen.windowHandle(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (round.contains(now)) break;
        round.append(now);
    }
    ASSERT_GE(round.size(), 3);
    EXPECT_LT(round.first()->mapTo(&s.screen, QPoint(0, 0)).x(), rightColumn)
        << "the first Tab lands in the left column, not on "
        << round.first()->objectName().toStdString();
    const qsizetype atContinue = round.indexOf(cont);
    ASSERT_GE(atContinue, 0);
    for (qsizetype i = 0; i < round.size(); ++i) {
        // Only controls inside the card count as choices. The back button or a widget in another
        // window may come at any place in the round.
        if (round[i]->window() != &s.screen ||
            !s.screen.cardGeometry().contains(round[i]->mapTo(&s.screen, QPoint(1, 1))))
            continue;
        EXPECT_LT(i, atContinue) << "a choice after Continue";
    }
}

TEST(OnboardingScreenTest, FrameFollowsTheSteps) {
    ScreenRig s(QSize(1200, 900));
    EXPECT_TRUE(s.screen.backButton()->isHidden());
    EXPECT_EQ(s.screen.titleLabel()->text(), QStringLiteral("What's your instrument?"));
    // The content key is not built from the step number: step 0 has "step0_instruments" and step 1
    // has "step0_welcome".
    EXPECT_EQ(s.screen.contentKey(), QStringLiteral("step0_instruments"));
    QTest::mouseClick(s.screen.primaryButton(), Qt::LeftButton);
    s.rig.advance(10);
    EXPECT_EQ(s.flow().state().currentStep, 1);
    EXPECT_FALSE(s.screen.backButton()->isHidden());
    EXPECT_EQ(s.screen.contentKey(), QStringLiteral("step0_welcome"));
    s.goTo(2);
    s.flow().handlePrimaryAction();
    // 500 ms lands in the middle of the scan, for which goTo allows 1620 ms, so the button must be
    // locked and say so.
    s.rig.advance(500);
    ASSERT_EQ(s.screen.contentKey(), QStringLiteral("step2_scan"));
    EXPECT_FALSE(s.screen.primaryButton()->isEnabled());
    EXPECT_EQ(s.screen.primaryButton()->text(), QStringLiteral("Scanning..."));
    EXPECT_EQ(s.flow().buttonLabel(), QStringLiteral("Scanning..."));
    // Back stays usable while the scan runs.
    QTest::mouseClick(s.screen.backButton(), Qt::LeftButton);
    s.rig.advance(10);
    EXPECT_EQ(s.flow().state().currentStep, 1);
}

TEST(OnboardingScreenTest, TitleTextAndButtonLabelCrossFade) {
    ScreenRig s(QSize(1200, 900));
    const QString oldTitle = s.screen.titleLabel()->text();
    const QString oldText = s.screen.textLabel()->text();
    QTest::mouseClick(s.screen.primaryButton(), Qt::LeftButton);
    s.rig.advance(10);
    ASSERT_EQ(s.flow().state().currentStep, 1);
    // The real labels take the new text at once; the old text lives on only in the outgoing copy
    // that fades away.
    EXPECT_EQ(s.screen.titleLabel()->text(), QStringLiteral("Scan & Play Music"));
    EXPECT_EQ(s.screen.primaryButton()->text(), QStringLiteral("Get Started"));
    for (LabelCrossFade* fade : {s.screen.titleFade(), s.screen.textFade()}) {
        EXPECT_EQ(fade->animation()->duration(), 300);
        ASSERT_NE(fade->outgoing(), nullptr);
        // 10 ms of 300 is about 0.03, so the new text has hardly begun to show.
        EXPECT_LT(fade->opacity(), 0.2);
    }
    EXPECT_EQ(s.screen.titleFade()->outgoing()->text(), oldTitle);
    EXPECT_EQ(s.screen.textFade()->outgoing()->text(), oldText);
    // The outgoing copy must lie exactly over the label, or the text would seem to jump when the
    // fade starts.
    EXPECT_EQ(s.screen.titleFade()->outgoing()->geometry(), s.screen.titleLabel()->geometry());
    EXPECT_EQ(s.screen.primaryButton()->animation()->duration(), 200);
    EXPECT_EQ(s.screen.primaryButton()->outgoingText(), QStringLiteral("Continue"));
    EXPECT_LT(s.screen.primaryButton()->progress(), 0.2);

    s.rig.advance(100);  // 110 ms in: the label half way, the texts a third
    // 110 / 200 = 0.55 for the button and 110 / 300 = 0.37 for the texts, with 0.1 of slack for
    // timing.
    EXPECT_NEAR(s.screen.primaryButton()->progress(), 0.55, 0.1);
    EXPECT_NEAR(s.screen.titleFade()->opacity(), 0.37, 0.1);
    s.rig.advance(100);
    // At 210 ms the button's 200 ms are over and its old text is dropped, while the title's 300 ms
    // still run.
    EXPECT_DOUBLE_EQ(s.screen.primaryButton()->progress(), 1.0);
    EXPECT_TRUE(s.screen.primaryButton()->outgoingText().isEmpty());
    ASSERT_NE(s.screen.titleFade()->outgoing(), nullptr);
    s.rig.advance(110);
    // At 320 ms the texts are done too, and their outgoing copies must be gone.
    EXPECT_EQ(s.screen.titleFade()->outgoing(), nullptr);
    EXPECT_EQ(s.screen.textFade()->outgoing(), nullptr);
    EXPECT_DOUBLE_EQ(s.screen.titleFade()->opacity(), 1.0);
}

TEST(OnboardingScreenTest, InstrumentCardsAndPages) {
    ScreenRig s(QSize(1200, 900));
    auto* step = qobject_cast<onboarding::InstrumentStep*>(s.screen.content());
    ASSERT_NE(step, nullptr);
    // The step opens on the middle one of its pages, not the first.
    EXPECT_EQ(step->pages()->currentIndex(), 1);
    step->goToPage(0);
    // The state is read once the slide has had time to end.
    s.rig.advance(350);  // the slide
    EXPECT_EQ(s.flow().state().instrumentPage, 0);
    step->cardFor(QStringLiteral("Drums"))->tap();
    EXPECT_EQ(s.flow().state().selectedInstruments, QStringList{QStringLiteral("Drums")});
}

}  // namespace
}  // namespace md
