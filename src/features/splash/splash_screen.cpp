#include "features/splash/splash_screen.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "core/errors.h"
#include "core/log.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/library/providers/opened_files_busy.h"
#include "features/splash/splash_decision.h"
#include "features/splash/splash_hooks.h"
#include "routing/app_router.h"
#include "shared/widgets/after_first_frame.h"
#include "shared/widgets/dark_background.h"
#include "shared/widgets/easing.h"
#include "shared/widgets/fading_label.h"
#include "shared/widgets/melodrift_mark.h"
#include "shared/widgets/waveform.h"

namespace md {
namespace {

// The sound services, in order; a failure of the first skips the second and
// neither stops the splash.
Task<> startSoundServices() {
    const auto& hooks = splashHooks();
    try {
        if (hooks.initMidi) {
            auto midi = hooks.initMidi();
            co_await std::move(midi);
        }
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Splash"), QStringLiteral("MIDI start-up failed: ") + errorText(e));
        co_return;
    }
    try {
        if (hooks.initMetronome) {
            auto metronome = hooks.initMetronome();
            co_await std::move(metronome);
        }
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Splash"), QStringLiteral("metronome start-up failed: ") + errorText(e));
    }
}

Task<> runSplash(QPointer<SplashScreen> self, std::function<void()> onReady) {
    auto services = startSoundServices();
    co_await std::move(services);
    if (!self || !AppRouter::instance().isShown(self)) co_return;
    onReady();
}

}  // namespace

SplashScreen::SplashScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SplashScreen"));
    content_ = new QWidget(this);
    auto* lay = new QVBoxLayout(content_);
    lay->setAlignment(Qt::AlignCenter);
    lay->setSpacing(0);
    auto* mark = new MelodriftMark(140, true, QColor::fromRgba(AppColors::gold), content_);
    lay->addWidget(mark, 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("Melodrift"), content_);
    name->setFont(AppFonts::font(AppFonts::display, 48, QFont::Bold));
    name->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    name->setAlignment(Qt::AlignCenter);
    lay->addWidget(name);
    auto* tagline = new QLabel(QStringLiteral("SCAN · VIEW · PLAY"), content_);
    QFont tf = AppFonts::font(AppFonts::mono, 13, QFont::Medium);
    tf.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    tagline->setFont(tf);
    tagline->setStyleSheet(QStringLiteral("color: rgba(243,201,105,0.85); background: transparent;"));
    tagline->setAlignment(Qt::AlignCenter);
    lay->addSpacing(6);
    lay->addWidget(tagline);
    lay->addSpacing(40);
    lay->addWidget(new Waveform(22, QColor::fromRgba(AppColors::gold), 22, 120, true, content_), 0, Qt::AlignHCenter);
    lay->addSpacing(16);
    status_ = new FadingLabel(QStringLiteral("Tuning your library…"), AppFonts::font(AppFonts::body, 14),
                              QColor(255, 255, 255, 150), content_);
    lay->addWidget(status_);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(content_);

    auto* effect = new QGraphicsOpacityEffect(content_);
    effect->setOpacity(0);
    content_->setGraphicsEffect(effect);
    ctrl_ = new QVariantAnimation(this);
    ctrl_->setStartValue(0.0);
    ctrl_->setEndValue(1.0);
    ctrl_->setDuration(600);
    ctrl_->setEasingCurve(easing::easeIn());
    connect(ctrl_, &QVariantAnimation::valueChanged, this, [this, effect](const QVariant& v) {
        fade_ = v.toDouble();
        effect->setOpacity(fade_);
    });
    ctrl_->start();

    // Start after the first frame: the sound services' start-up holds the
    // event loop for a while, and the brand must be on screen before it. A
    // splash that is never painted (covered at once) starts all the same.
    QTimer::singleShot(1000, this, [this] { start(); });
    connect(&openedFilesBusyProvider(), &NotifierBase::changed, this, [this] {
        if (!openedFilesBusyProvider().state()) scheduleRetry();
    });
}

QString SplashScreen::statusText() const { return status_->text(); }

void SplashScreen::start() {
    if (started_) return;
    started_ = true;
    QPointer<SplashScreen> self(this);
    const auto run = [self] {
        if (self && AppRouter::instance().isShown(self))
            self->status_->setText(QStringLiteral("Loading scores…"));
        auto running = runSplash(self, [self] {
            self->ready_ = true;
            if (openedFilesBusyProvider().state()) return;
            self->leaveAfterFadeIn();
        });
        Q_UNUSED(running);
    };
    // A window drawn before it is mapped has shown no frame yet: the sound
    // services would hold the event loop, and load the SoundFont beside the
    // opened score's page, before anything is on screen. They start after
    // the window's first frame, even when this splash is gone by then (an
    // opened file's screen replaced it).
    afterFirstFrame(window()->windowHandle(), run);
}

void SplashScreen::leaveAfterFadeIn() {
    // Sound services are often ready within a few frames; the brand is
    // still to be seen whole before the next screen replaces it.
    if (ctrl_->state() == QAbstractAnimation::Running) {
        connect(ctrl_, &QAbstractAnimation::finished, this, &SplashScreen::leaveAfterFadeIn,
                Qt::SingleShotConnection);
        return;
    }
    if (!AppRouter::instance().isShown(this) || openedFilesBusyProvider().state()) return;
    leave();
}

void SplashScreen::leave() {
    auto& router = AppRouter::instance();
    const QString target = currentSplashTarget();
    if (router.isTop(this)) {
        router.pushReplacementNamed(target);
    } else if (router.pageOf(this)) {
        // An opened file's screen lies above: go from beneath it.
        router.removeRouteOf(this);
    } else {
        router.pushReplacementNamed(target);
    }
}

void SplashScreen::scheduleRetry() {
    if (!ready_) return;
    QPointer<SplashScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->ready_ || openedFilesBusyProvider().state()) return;
        auto& router = AppRouter::instance();
        if (!router.isShown(self) || !router.isTop(self)) return;
        router.pushReplacementNamed(currentSplashTarget());
    });
}

void SplashScreen::showEvent(QShowEvent*) { scheduleRetry(); }

void SplashScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintDarkRadialBackground(p, rect());
    if (!started_) QTimer::singleShot(0, this, [this] { start(); });
}

}  // namespace md
