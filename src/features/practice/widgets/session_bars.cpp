/*
 * Builds a top bar and a control panel for a practice session and keeps both in step with a
 * TrainingState. The constructors create the child widgets and wire their signals once; after
 * that, refresh() rewrites texts, colours and visibility from the state it is given. User input
 * travels the other way, through the SessionActions callbacks, and the bars do not change the
 * session state themselves. SessionHud also remembers a little of the previous refresh, so that
 * repeated calls with the same state do not restart its animations.
 */
#include "features/practice/widgets/session_bars.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "features/practice/data/session_texts.h"
#include "features/practice/widgets/coach_mascot.h"
#include "features/practice/widgets/session_bar_style.h"
#include "shared/widgets/easing.h"
#include "shared/widgets/outside_text.h"

namespace md {

using namespace practice_colors;
using namespace session_bar_style;

TopBar::TopBar(SessionActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("TopBar"));
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    back_ = new QPushButton(QStringLiteral("←"), this);
    back_->setObjectName(QStringLiteral("Back"));
    // The glyph and tooltip depend on the mute state, so they are left to refresh().
    voice_ = new QPushButton(this);
    options_ = new QPushButton(QStringLiteral("⚙"), this);
    options_->setObjectName(QStringLiteral("Practice options"));
    options_->setToolTip(QStringLiteral("Practice options"));
    for (QPushButton* b : {back_, voice_, options_}) {
        b->setFixedSize(36, 36);
        b->setCursor(Qt::PointingHandCursor);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("TopBarTitle"));
    section_ = new QLabel(this);
    section_->setObjectName(QStringLiteral("TopBarSection"));
    texts->addWidget(title_);
    texts->addWidget(section_);
    ring_ = new GoalRing(this);
    streak_ = new StatChip(QStringLiteral("🔥"), this);
    xp_ = new StatChip(QStringLiteral("⭐"), this);
    row->addWidget(back_);
    // The text column takes all the spare width, which keeps the ring, chips and buttons together
    // at the right.
    row->addLayout(texts, 1);
    row->addWidget(ring_);
    row->addWidget(streak_);
    row->addWidget(xp_);
    row->addWidget(voice_);
    row->addWidget(options_);
    connect(back_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so an action that was not supplied is skipped and
        // the click has no effect. The other handlers follow the same rule.
        if (actions_.close) actions_.close();
    });
    connect(voice_, &QPushButton::clicked, this, [this] {
        if (actions_.toggleVoice) actions_.toggleVoice();
    });
    connect(options_, &QPushButton::clicked, this, [this] {
        if (actions_.options) actions_.options();
    });
}

// Two flags set the look. Outside a session the bar is unfilled with light text; in a session with
// the roll view it is filled dark; in a session without it, it is filled with paper and the texts
// turn dark. paintEvent() reads the same flags, which is why update() ends the method.
void TopBar::refresh(const QString& title, const TrainingState& s, bool rollView) {
    const bool running = inSession(s.phase);
    light_ = running && !rollView;
    filled_ = running;
    const QColor primary = light_ ? background : QColor(Qt::white);
    const QColor secondary = light_ ? QColor(0x5C, 0x64, 0x70) : grey;
    setOutsideText(title_, title);
    title_->setStyleSheet(
        QStringLiteral("color:%1;font-size:16px;font-weight:800;").arg(css(primary)));
    const bool idle = s.phase == TrainingPhase::idle;
    // Idle hides the section line, ring and chips, yet they are still given their values below, so
    // they are up to date once shown.
    section_->setVisible(!idle);
    setOutsideText(section_, sectionLine(s));
    section_->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(css(secondary)));
    ring_->setVisible(!idle);
    streak_->setVisible(!idle);
    xp_->setVisible(!idle);
    // The parts ask whether their surroundings are dark, hence the negation here and for the two
    // chips.
    ring_->set(s.chunksToday, s.goalChunks, !light_);
    streak_->set(streakValue(s.streakCount, s.streakFreezes), !light_);
    xp_->set(xpChipValue(s.sessionXp), !light_);
    voice_->setText(s.voiceMuted ? QStringLiteral("🔇") : QStringLiteral("🗣"));
    voice_->setToolTip(s.voiceMuted ? QStringLiteral("Unmute coach")
                                    : QStringLiteral("Mute coach"));
    const QString buttonStyle =
        QStringLiteral("QPushButton{color:%1;background:transparent;border:none;font-size:18px;}");
    back_->setStyleSheet(buttonStyle.arg(css(secondary)));
    options_->setStyleSheet(buttonStyle.arg(css(secondary)));
    // The coach button stands out in the accent colour while the voice is on and falls back to the
    // colour of its neighbours when muted.
    voice_->setStyleSheet(buttonStyle.arg(css(s.voiceMuted ? secondary : accent)));
    update();
}

void TopBar::paintEvent(QPaintEvent*) {
    // Painting nothing lets whatever lies behind the bar show through.
    if (!filled_) return;
    QPainter p(this);
    p.fillRect(rect(), light_ ? paper : background);
}

SessionHud::SessionHud(SessionActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("SessionHud"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 10, 14, 10);
    col->setSpacing(8);
    progress_ = new ChunkProgressBar(false, this);
    col->addWidget(progress_);
    notice_ = label(
        QStringLiteral("color:%1;background:%2;border:1px solid %3;border-radius:8px;padding:6px;")
            .arg(css(accent), css(alpha(accent, 0.12)), css(alpha(accent, 0.5))),
        this);
    notice_->setObjectName(QStringLiteral("Notice"));
    col->addWidget(notice_);

    auto* badges = new QHBoxLayout;
    badge_ = new QLabel(this);
    badge_->setObjectName(QStringLiteral("PhaseBadge"));
    // A child widget has no opacity of its own, so the fade goes through a graphics effect. The
    // badge owns the effect; badgeFade_ merely drives it.
    badgeOpacity_ = new QGraphicsOpacityEffect(badge_);
    badgeOpacity_->setOpacity(1.0);
    badge_->setGraphicsEffect(badgeOpacity_);
    badgeFade_ = new QVariantAnimation(this);
    badgeFade_->setDuration(700);
    badgeFade_->setEasingCurve(easing::easeInOut());
    // Starts at 0.7 rather than 0, so the label stays readable throughout the fade.
    badgeFade_->setStartValue(0.7);
    badgeFade_->setEndValue(1.0);
    connect(badgeFade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { badgeOpacity_->setOpacity(v.toDouble()); });
    steps_ = new StepStrip(this);
    hearts_ = label(QStringLiteral("color:%1;font-size:14px;").arg(css(red)), this);
    hearts_->setObjectName(QStringLiteral("Hearts"));
    badges->addWidget(badge_);
    badges->addWidget(steps_, 1);
    badges->addWidget(hearts_);
    col->addLayout(badges);

    auto* coach = new QHBoxLayout;
    // The character named here is only a starting value; each refresh() passes on the one from the
    // settings.
    mascot_ = new CoachMascot(QStringLiteral("maestro"), 50, this);
    auto* words = new QVBoxLayout;
    instruction_ = new QLabel(this);
    instruction_->setObjectName(QStringLiteral("Instruction"));
    instruction_->setWordWrap(true);
    voiceLine_ =
        label(QStringLiteral("color:%1;font-style:italic;font-size:12px;").arg(css(grey)), this);
    voiceLine_->setObjectName(QStringLiteral("VoiceLine"));
    voiceLine_->setWordWrap(true);
    words->addWidget(instruction_);
    words->addWidget(voiceLine_);
    auto* resultCol = new QVBoxLayout;
    // Animated, so the stars grow in when refresh() first shows a result.
    stars_ = new StarsRow(20, true, this);
    result_ =
        label(QStringLiteral("color:%1;font-size:12px;font-weight:700;").arg(css(accent)), this);
    result_->setObjectName(QStringLiteral("ResultText"));
    result_->setAlignment(Qt::AlignRight);
    resultCol->addWidget(stars_, 0, Qt::AlignRight);
    resultCol->addWidget(result_);
    coach->addWidget(mascot_);
    coach->addLayout(words, 1);
    coach->addLayout(resultCol);
    col->addLayout(coach);

    midiHint_ = label(QStringLiteral("color:%1;font-size:11px;").arg(css(grey)), this);
    midiHint_->setObjectName(QStringLiteral("MidiHint"));
    midiHint_->setText(QStringLiteral("No MIDI keyboard — tap the keys below"));
    col->addWidget(midiHint_);

    auto* controls = new QHBoxLayout;
    replay_ = makeControlButton(QStringLiteral("↻"), QStringLiteral("Replay"), this);
    slower_ = makeControlButton(QStringLiteral("🐢"), QStringLiteral("Slower"), this);
    skip_ = makeControlButton(QStringLiteral("⏭"), QStringLiteral("Skip"), this);
    auto* speed = label(QStringLiteral("color:%1;font-size:14px;").arg(css(grey)), this);
    speed->setText(QStringLiteral("⏱"));
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("TempoSlider"));
    slider_->setRange(0, 10);  // 0.5 .. 1.0 in steps of 0.05
    slider_->setFixedWidth(90);
    tempoLabel_ = label(QStringLiteral("color:white;font-size:12px;"), this);
    tempoLabel_->setFixedWidth(32);
    controls->addWidget(replay_);
    controls->addWidget(slower_);
    controls->addWidget(skip_);
    controls->addStretch(1);
    controls->addWidget(speed);
    controls->addWidget(slider_);
    controls->addWidget(tempoLabel_);
    col->addLayout(controls);

    connect(replay_, &QPushButton::clicked, this, [this] {
        if (actions_.replay) actions_.replay();
    });
    connect(slower_, &QPushButton::clicked, this, [this] {
        if (actions_.slower) actions_.slower();
    });
    connect(skip_, &QPushButton::clicked, this, [this] {
        if (actions_.skip) actions_.skip();
    });
    // valueChanged fires for a drag and for setValue() alike. settingSlider_ marks the second
    // case, so only the user's own moves reach setTempo. Step 7 is sent as 0.5 + 7 * 0.05 = 0.85.
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        if (!settingSlider_ && actions_.setTempo) actions_.setTempo(0.5 + v * 0.05);
    });
}

// Safe to repeat with the same state: the labels are simply written again, while the badge fade
// and the stars start only on a change from the previous call. badgeAnimated_ and showingResult_
// hold that previous call's answers, so each is compared first and stored afterwards.
void SessionHud::refresh(const TrainingState& s) {
    progress_->refresh(s);
    notice_->setVisible(s.notice.has_value());
    notice_->setText(s.notice.value_or(QString()));
    const PhaseBadgeLook look = phaseBadge(s.phase);
    badge_->setText(look.label);
    // A phase without a label would otherwise leave an empty bordered pill.
    badge_->setVisible(!look.label.isEmpty());
    badge_->setStyleSheet(
        QStringLiteral("color:%1;background:%2;border:1px solid %3;border-radius:10px;"
                       "padding:2px 10px;font-size:12px;font-weight:900;letter-spacing:1.4px;")
            .arg(css(look.color), css(alpha(look.color, 0.15)), css(alpha(look.color, 0.6))));
    // The fade plays only when the look goes from not animated to animated; moving between two
    // animated phases does not replay it. The opacity is set by hand so that the badge does not
    // show at full strength before the first tick.
    if (look.animate && !badgeAnimated_) {
        badgeFade_->stop();
        badgeOpacity_->setOpacity(0.7);
        badgeFade_->start();
    }
    // When the new look is not animated, a fade under way is left to run out and ends at full
    // opacity.
    badgeAnimated_ = look.animate;
    steps_->refresh(s.stepStatuses);
    hearts_->setText(retryHearts(s.retriesLeft));
    mascot_->setCharacterId(s.settings.voiceCharacterId);
    // The beat is read only when one is present. A count-in without a beat yet falls back to the
    // normal instruction text and style.
    const bool counting = s.phase == TrainingPhase::countIn && s.countdownBeat;
    instruction_->setText(counting ? QString::number(*s.countdownBeat) : s.instruction);
    instruction_->setStyleSheet(
        counting ? QStringLiteral("color:%1;font-size:24px;font-weight:900;").arg(css(accent))
                 : QStringLiteral("color:white;font-size:14px;font-weight:700;"));
    voiceLine_->setVisible(s.voiceLineText.has_value());
    // With no line this leaves an empty pair of quotation marks, which is never seen because the
    // label is hidden just above.
    voiceLine_->setText(QStringLiteral("“") + s.voiceLineText.value_or(QString()) +
                        QStringLiteral("”"));
    // Requires the result as well as the phase, because the block below dereferences it.
    const bool result = s.phase == TrainingPhase::feedbackPass && s.lastResult;
    stars_->setVisible(result);
    result_->setVisible(result);
    if (result) {
        // The second argument is true only on the first refresh that shows this result. Two passes
        // in a row with 3 stars each therefore both play the growth, provided a refresh without a
        // result came between them, while further refreshes during one result leave the stars
        // alone.
        stars_->set(s.lastResult->stars, !showingResult_);
        result_->setText(resultXpBlock(*s.lastResult));
    }
    showingResult_ = result;
    // The hint matters only while notes are being captured, and only if no keyboard is connected.
    midiHint_->setVisible(s.phase == TrainingPhase::capture && !s.midiConnected);
    setControlActive(slower_, s.demoSlow);
    // Keeps the slider position within its steps 0 to 10, whatever tempo the state holds.
    const double tempo = std::clamp(s.practiceTempo, 0.5, 1.0);
    // setValue() emits valueChanged before it returns, so the flag has to surround the call.
    // Without it a tempo of 0.72 would move the slider to step 4 and be sent back as 0.70,
    // changing the session just by displaying it.
    settingSlider_ = true;
    // Rounds instead of truncating, because a quotient such as 0.35 / 0.05 may come out just under
    // 7 and would lose a step.
    slider_->setValue(int(std::lround((tempo - 0.5) / 0.05)));
    settingSlider_ = false;
    // Shows the tempo from the state, not the slider's nearest step, so 0.72 reads 72%.
    tempoLabel_->setText(QString::number(std::lround(s.practiceTempo * 100)) + QLatin1Char('%'));
}

// Read from the effect itself, so during a fade it gives the value of the moment.
double SessionHud::badgeOpacity() const { return badgeOpacity_->opacity(); }

void SessionHud::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Qt paints a parent before its children, so this fill lies behind all the controls.
    p.fillRect(rect(), panel);
}

}  // namespace md
