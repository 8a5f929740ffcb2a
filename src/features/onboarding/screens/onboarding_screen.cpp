/*
 * Builds the onboarding widgets once and then keeps them in step with OnboardingFlow. Each change
 * signal runs refresh, which turns the flow's state into a content key: a new key replaces the
 * content widget and fades it in, while the same key only refreshes the one shown. The animation
 * controllers skip refresh and just repaint the content. Clicks go to the flow, and their effect
 * comes back through the change signal. Apart from the header's row, layoutFrame places everything
 * by hand, so it has to run after each change of size, content or text.
 */
#include "features/onboarding/screens/onboarding_screen.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "features/onboarding/data/onboarding_catalog.h"
#include "features/onboarding/widgets/choice_steps.h"
#include "features/onboarding/widgets/demo_views.h"
#include "features/onboarding/widgets/instrument_step.h"
#include "features/onboarding/widgets/onboarding_palette.h"
#include "shared/widgets/cross_fade_button.h"
#include "shared/widgets/label_cross_fade.h"
#include "shared/widgets/melodrift_mark.h"

namespace md {
using namespace onboarding;

namespace {

constexpr int kTwoColumnWidth = 800;
constexpr int kMaxFrameWidth = 1000;
constexpr int kCardWidth = 480;
// Includes the 8 pixels above the header, which itself is 56 high.
constexpr int kHeaderHeight = 64;

// Nine dots; the current one is accent-coloured and four times as long.
class ProgressDots final : public QWidget {
public:
    explicit ProgressDots(QWidget* parent) : QWidget(parent) {
        anim_.setDuration(300);
        connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            pos_ = v.toDouble();
            update();
        });
        setFixedHeight(10);
    }
    void setStep(int step) {
        if (step == target_) return;
        target_ = step;
        anim_.stop();
        // Starts from the position now shown, not from the old target, so a step change during a
        // slide doesn't make the dots jump.
        anim_.setStartValue(pos_);
        anim_.setEndValue(double(step));
        anim_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double dot = 8, gap = 6;
        double widths[kStepCount];
        double total = 0;
        for (int i = 0; i < kStepCount; ++i) {
            // Nearness is 1 at the current position and 0 a whole step away. At position 2.5, dots
            // 2 and 3 are both 0.5 and 20 wide, together as wide as one long and one short dot (32
            // + 8), so the row keeps its width during a slide.
            const double nearness = std::max(0.0, 1 - std::abs(pos_ - i));
            widths[i] = dot + 3 * dot * nearness;
            total += widths[i] + (i ? gap : 0);
        }
        double x = (width() - total) / 2;
        for (int i = 0; i < kStepCount; ++i) {
            const double nearness = std::max(0.0, 1 - std::abs(pos_ - i));
            p.setPen(Qt::NoPen);
            p.setBrush(nearness > 0.5 ? accent() : inkColor(40));
            p.drawRoundedRect(QRectF(x, 1, widths[i], dot), dot / 2, dot / 2);
            x += widths[i] + gap;
        }
    }

private:
    QVariantAnimation anim_;
    double pos_ = 0;
    int target_ = 0;
};

// The content card: framed on every step but the first.
class ContentCard final : public QWidget {
public:
    explicit ContentCard(QWidget* parent) : QWidget(parent) {}
    // Setting this doesn't repaint; refresh sets it and updates the card at its end.
    bool framed = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!framed) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // These margins match the content's rectangle in layoutFrame (6, 4, width - 12, height -
        // 14); change both together.
        const QRectF r = QRectF(rect()).adjusted(6, 4, -6, -10);
        // A soft shadow of three growing layers, the largest first. It lies 4 lower than the card
        // and reaches 7 below it, which the bottom margin of 10 leaves room for.
        for (int i = 3; i > 0; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent(10 * i));
            p.drawRoundedRect(r.adjusted(-i, -i + 4, i, i + 4), 22 + i, 22 + i);
        }
        p.setPen(QPen(faintBorder(), 1));
        p.setBrush(card());
        p.drawRoundedRect(r, 22, 22);
    }
};

QLabel* makeLabel(QWidget* parent, const QFont& font, QColor colour) {
    auto* l = new QLabel(parent);
    l->setFont(font);
    // Wrapping lets the text fit the column; layoutFrame then asks the label how high it gets at
    // that width.
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

}  // namespace

// The flow is first built with an empty finish, because the real one needs a finished screen to
// point to.
OnboardingScreen::OnboardingScreen(QWidget* parent)
    : OnboardingScreen(OnboardingFlowDeps::forApp({}), parent) {
    // The tasks below can run after the screen is gone. The guarded pointer turns null then, and
    // they do nothing.
    QPointer<OnboardingScreen> self(this);
    // The hand-over needs the screen itself (prompt, navigation), so it is set here.
    flow_->setFinish([self](OnboardingChoices choices) -> Task<> {
        if (!self) co_return;
        co_await finishOnboarding(choices, OnboardingHandOverDeps::forApp(self), true);
    });
    // One set-up per onboarding: going back and confirming again changes it.
    auto setUp = onboardingSetUp([self] { return OnboardingHandOverDeps::forApp(self); });
    // The lambda keeps the one setUp for all its calls, so a repeated confirmation reaches the
    // same set-up as the first.
    flow_->setSetUp([self, setUp](OnboardingChoices choices) -> Task<OnboardingSetUpOutcome> {
        if (!self) co_return OnboardingSetUpOutcome{};
        const OnboardingSetUpOutcome outcome = co_await setUp(choices);
        co_return outcome;
    });
}

OnboardingScreen::OnboardingScreen(OnboardingFlowDeps deps, QWidget* parent)
    : QWidget(parent), flow_(std::make_unique<OnboardingFlow>(std::move(deps))) {
    // The widgets must exist before refresh is connected or called, since it uses nearly all of
    // them.
    build();
    connect(flow_.get(), &OnboardingFlow::changed, this, &OnboardingScreen::refresh);
    // These change on every animation frame, so they only repaint the content and skip the key,
    // text and layout work of refresh.
    for (AnimationController* c :
         {&flow_->cropCtrl(), &flow_->scanCtrl(), &flow_->coachAnimCtrl(), &flow_->xpCtrl()})
        connect(c, &AnimationController::valueChanged, this, [this] {
            if (content_) content_->update();
        });
    refresh();
}

OnboardingScreen::~OnboardingScreen() {
    // The content holds a plain pointer to the flow, so it goes first. Left to the QWidget
    // destructor, it would be deleted only after flow_ was already gone.
    delete content_;
    flow_.reset();
}

void OnboardingScreen::build() {
    setAutoFillBackground(false);
    header_ = new QWidget(this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    back_ = new QPushButton(QStringLiteral("←"), header_);
    back_->setObjectName(QStringLiteral("onboardingBack"));
    back_->setFixedSize(40, 40);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setFont(bodyFont(20, QFont::Bold));
    back_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: #060D18; }"
                       "QPushButton:hover { background: #EFE7D8; border-radius: 20px; }"));
    connect(back_, &QPushButton::clicked, this, [this] { flow_->handleBack(); });
    // The button sits in a slot of fixed width, so hiding it on step 0 doesn't move the logo. The
    // 48 pixels of spacing at the row's end balance the slot and keep the logo centred.
    auto* backSlot = new QWidget(header_);
    backSlot->setFixedWidth(48);
    back_->setParent(backSlot);
    row->addWidget(backSlot);
    row->addStretch(1);
    auto* tile = new QWidget(header_);
    tile->setFixedSize(34, 34);
    tile->setStyleSheet(QStringLiteral("background: #060D18; border-radius: 9px;"));
    auto* glyph = new MelodriftGlyph(22, accent(), 0.13, tile);
    // Centres the 22 pixel glyph in the 34 pixel tile: (34 - 22) / 2 = 6.
    glyph->move(6, 6);
    row->addWidget(tile);
    auto* name =
        new QLabel(QStringLiteral("Melodrift<span style='color:#F3C969'>.</span>"), header_);
    name->setTextFormat(Qt::RichText);
    name->setFont(titleFont(22));
    name->setStyleSheet(QStringLiteral("color: #060D18;"));
    row->addSpacing(8);
    row->addWidget(name);
    row->addStretch(1);
    row->addSpacing(48);

    card_ = new ContentCard(this);
    dots_ = new ProgressDots(this);
    title_ = makeLabel(this, titleFont(26), inkColor());
    text_ = makeLabel(this, bodyFont(14), inkColor(170));
    // refresh changes the two texts through these faders, not on the labels directly.
    titleFade_ = new LabelCrossFade(title_, 300);
    textFade_ = new LabelCrossFade(text_, 300);
    button_ = new CrossFadeButton(200, this);
    button_->setObjectName(QStringLiteral("onboardingPrimary"));
    button_->setFixedHeight(52);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFont(bodyFont(16, QFont::Bold));
    button_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #F3C969; color: #060D18; border: none; border-radius: 16px; }"
        "QPushButton:disabled { background: #EFE3C4; color: #8D8A82; }"));
    connect(button_, &QPushButton::clicked, this, [this] {
        // Asks the flow again at the click, as the button's enabled state dates from the last
        // refresh.
        if (flow_->buttonEnabled()) flow_->handlePrimaryAction();
    });
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(400);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (!content_) return;
        // The effect is looked up on every frame, because the content may have been swapped since
        // the last one.
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(content_->graphicsEffect()))
            effect->setOpacity(v.toDouble());
    });
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        // Once fully visible the content needs no effect; keeping it would send every repaint
        // through an off-screen picture.
        if (content_) content_->setGraphicsEffect(nullptr);
    });
}

// The key decides when the content is rebuilt: a state change that leaves it alone is shown by the
// existing widget. The numbers in the keys don't follow currentStep; step 1, for example, gives
// "step0_welcome".
QString OnboardingScreen::keyForState() const {
    const auto& s = flow_->state();
    switch (s.currentStep) {
        case 0:
            return QStringLiteral("step0_instruments");
        case 1:
            return QStringLiteral("step0_welcome");
        case 2:
            // Both keys lead to a CropScanView, but the change between them rebuilds it, so the
            // start of the scan fades in.
            return s.isScanning ? QStringLiteral("step2_scan") : QStringLiteral("step1_crop");
        case 3: {
            // Mode 0 waits for a source, 1 imports, 2 shows the imported result and 3 separates. A
            // source is set as soon as an import starts, so isImporting is what tells 1 from 2.
            const int mode = !s.importSource && !s.isImporting ? 0
                             : s.isImporting                   ? 1
                             : s.isSeparating                  ? 3
                                                               : 2;
            return QStringLiteral("step2_import_%1").arg(mode);
        }
        case 4:
            return QStringLiteral("step3_mascot");
        case 5:
            return QStringLiteral("step5_goal");
        case 6:
            return QStringLiteral("step6_staking");
        case 7:
            return QStringLiteral("step7_blocker");
        default:
            return QStringLiteral("step8_ready");
    }
}

// Has to know every key that keyForState returns: one without a match falls through to the ready
// step. The caller owns the new widget, which has the card as its parent.
QWidget* OnboardingScreen::makeContent(const QString& key) {
    OnboardingFlow* f = flow_.get();
    if (key.startsWith(QLatin1String("step0_instruments"))) return new InstrumentStep(f, card_);
    if (key == QLatin1String("step0_welcome")) return new WelcomeView(f, card_);
    if (key == QLatin1String("step1_crop") || key == QLatin1String("step2_scan"))
        return new CropScanView(f, card_);
    if (key.startsWith(QLatin1String("step2_import"))) return new ImportView(f, card_);
    if (key == QLatin1String("step3_mascot")) return new CoachStep(f, card_);
    if (key == QLatin1String("step5_goal")) return new ListStep(f, ListStep::Kind::goal, card_);
    if (key == QLatin1String("step6_staking")) return new ListStep(f, ListStep::Kind::stake, card_);
    if (key == QLatin1String("step7_blocker"))
        return new ListStep(f, ListStep::Kind::blocker, card_);
    // The details are read once, when the step is built; this view gets no pointer to the flow.
    return new ReadyStep(readyDetails(f->demoRecord()), card_);
}

void OnboardingScreen::refresh() {
    const auto& s = flow_->state();
    const QString key = keyForState();
    if (key != contentKey_) {
        delete content_;
        contentKey_ = key;
        content_ = makeContent(key);
        content_->setObjectName(key);
        auto* effect = new QGraphicsOpacityEffect(content_);
        // Set before the widget is shown, or it would flash at full strength ahead of the fade.
        effect->setOpacity(0.0);
        content_->setGraphicsEffect(effect);
        content_->show();
        // A fade still running for the previous content is cut short. Stopping it early doesn't
        // emit finished, so the new effect stays in place.
        fade_->stop();
        fade_->start();
        static_cast<ContentCard*>(card_)->framed = s.currentStep != 0;
        layoutFrame();
    } else if (auto* step0 = qobject_cast<InstrumentStep*>(content_.data())) {
        step0->refresh();
    } else if (auto* list = dynamic_cast<ListStep*>(content_.data())) {
        list->refresh();
    } else if (content_) {
        content_->update();
    }
    // Tested apart from the key, since step 3 changes its content several times under one title.
    // shownStep_ starts at -1, so the first refresh fills in the texts even for step 0.
    if (s.currentStep != shownStep_) {
        shownStep_ = s.currentStep;
        const OnboardingStepTexts texts = stepTexts(s.currentStep);
        titleFade_->setText(texts.title);
        textFade_->setText(s.currentStep == 8 ? readyStepText(s.setUp) : texts.text);
        static_cast<ProgressDots*>(dots_)->setStep(s.currentStep);
        back_->setVisible(s.currentStep > 0);
        // The new texts may wrap to other heights, so the column is placed again.
        layoutFrame();
    }
    // "&" would otherwise mark a shortcut letter.
    button_->setLabel(flow_->buttonLabel().replace(QLatin1Char('&'), QStringLiteral("&&")));
    // Disabled while finishing, so a second click can't start the hand-over again.
    button_->setEnabled(flow_->buttonEnabled() && !flow_->isFinishing());
    card_->update();
}

QRect OnboardingScreen::cardGeometry() const {
    return card_->geometry();
}

void OnboardingScreen::resizeEvent(QResizeEvent*) {
    layoutFrame();
}

void OnboardingScreen::layoutFrame() {
    const int W = width(), H = height();
    twoColumn_ = W >= kTwoColumnWidth;
    const int cardMaxH = flow_->state().currentStep <= 3 ? 420 : 580;
    // Leaves at least 16 pixels on each side. A width of 1200 gives a frame of 1000 starting at
    // 100.
    const int frameW = std::min(W - 32, twoColumn_ ? kMaxFrameWidth : W);
    const int left = (W - frameW) / 2;
    header_->setGeometry(left, 8, frameW, kHeaderHeight - 8);

    // A label that reports no height for a width, such as one without text yet, falls back to its
    // size hint.
    auto textHeight = [](QLabel* l, int w) {
        return l->heightForWidth(w) > 0 ? l->heightForWidth(w) : l->sizeHint().height();
    };
    if (twoColumn_) {
        const int gap = 32;
        // A frame of 1000 splits into 537 for the card, 32 of gap and 431 for the texts.
        const int leftW = (frameW - gap) * 5 / 9;
        const int rightW = frameW - gap - leftW;
        const int areaTop = kHeaderHeight + 8, areaH = H - areaTop - 16;
        const int cw = std::min(kCardWidth, leftW), ch = std::min(cardMaxH, areaH);
        card_->setGeometry(left + (leftW - cw) / 2, areaTop + (areaH - ch) / 2, cw, ch);
        const int x = left + leftW + gap;
        const int th = textHeight(title_, rightW), xh = textHeight(text_, rightW);
        // The sum of the heights and gaps stepped through below; a gap changed in one place must
        // change in the other, or the column is off centre.
        const int columnH = 10 + 20 + th + 10 + xh + 28 + 52;
        int y = areaTop + (areaH - columnH) / 2;
        dots_->setGeometry(x, y, rightW, 10);
        y += 30;
        title_->setGeometry(x, y, rightW, th);
        y += th + 10;
        text_->setGeometry(x, y, rightW, xh);
        y += xh + 28;
        button_->setGeometry(x, y, rightW, 52);
    } else {
        const int w = std::min(frameW, 560);
        const int x = (W - w) / 2;
        const int th = textHeight(title_, w), xh = textHeight(text_, w);
        // Here the texts and button are stacked against the bottom edge, and the card gets what is
        // left. With a height of 800, a title of 32 and a text of 40, this is 198 and the dots
        // start at 602.
        const int bottomH = 10 + 16 + th + 8 + xh + 20 + 52 + 20;
        int y = H - bottomH;
        dots_->setGeometry(x, y, w, 10);
        y += 26;
        title_->setGeometry(x, y, w, th);
        y += th + 8;
        text_->setGeometry(x, y, w, xh);
        y += xh + 20;
        button_->setGeometry(x, y, w, 52);
        // The card area never drops below 120, so in a very low window the card may overlap the
        // dots rather than vanish.
        const int areaTop = kHeaderHeight + 4, areaH = std::max(120, H - bottomH - areaTop - 8);
        const int cw = std::min(kCardWidth, W - 32), ch = std::min(cardMaxH, areaH);
        card_->setGeometry((W - cw) / 2, areaTop + (areaH - ch) / 2, cw, ch);
    }
    if (content_) {
        // A framed content stays inside the card's drawn border; the unframed first step fills the
        // whole card.
        const bool framed = flow_->state().currentStep != 0;
        content_->setGeometry(framed ? QRect(6, 4, card_->width() - 12, card_->height() - 14)
                                     : card_->rect());
    }
}

void OnboardingScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), paper());
}

}  // namespace md
