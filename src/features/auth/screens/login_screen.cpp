/*
 * Builds the sign-in page and drives one sign-in at a time. A button click passes one of three
 * small action coroutines to run(), and each of them reduces its auth service call to a bool.
 * While an action is pending, busy_ blocks a second one; a cancel or failure on a shown page gives
 * the buttons back, and a success leaves by popping in link mode or by going to the library or
 * onboarding route. The page can be destroyed or covered during the wait, so after it the widget
 * is reached only through a guarded pointer and a check with the router.
 */
#include "features/auth/screens/login_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/analytics.h"
#include "core/crashlytics.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/auth/auth_service.h"
#include "hive/hive_service.h"
#include "routing/app_router.h"
#include "shared/utils/onboarding_completed.h"
#include "shared/widgets/dark_background.h"
#include "shared/widgets/icons.h"
#include "shared/widgets/melodrift_mark.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/spinner.h"

namespace md {
namespace {

QPushButton* signInButton(const QString& label, Icon icon, QWidget* parent) {
    auto* b = new QPushButton(makeIcon(icon, QColor::fromRgba(AppColors::ink), 20), label, parent);
    b->setIconSize(QSize(20, 20));
    b->setFixedHeight(54);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppFonts::font(AppFonts::body, 16, QFont::DemiBold));
    b->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: #060D18; border: none; border-radius: 14px; }"
        "QPushButton:disabled { background: rgba(255,255,255,0.6); color: rgba(6,13,24,0.6); }"));
    return b;
}

// An empty credential becomes false, which run() takes as a cancel: the buttons come back and no
// message is shown.
Task<bool> googleAction() {
    auto signIn = AuthService::instance().signInWithGoogle();
    const auto credential = co_await std::move(signIn);
    co_return credential.has_value();
}
// The result is not inspected, so anything but success has to arrive as an exception, which run()
// reports.
Task<bool> appleAction() {
    auto signIn = AuthService::instance().signInWithApple();
    co_await std::move(signIn);
    co_return true;
}
Task<bool> anonymousAction() {
    auto signIn = AuthService::instance().signInAnonymously();
    co_await std::move(signIn);
    co_return true;
}

}  // namespace

LoginScreen::LoginScreen(bool linkMode, QWidget* parent) : QWidget(parent), linkMode_(linkMode) {
    setObjectName(QStringLiteral("LoginScreen"));
    auto* column = new QWidget(this);
    column_ = column;
    auto* lay = new QVBoxLayout(column);
    lay->setContentsMargins(24, 56, 24, 40);
    lay->setSpacing(0);
    lay->addWidget(new MelodriftMark(96, true, QColor::fromRgba(AppColors::gold), column), 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("Melodrift"), column);
    name->setFont(AppFonts::font(AppFonts::display, 40, QFont::Bold));
    name->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    name->setAlignment(Qt::AlignCenter);
    lay->addWidget(name);
    lay->addSpacing(8);
    auto* line = new QLabel(QStringLiteral("Sign in to scan, view and play your scores"), column);
    line->setFont(AppFonts::font(AppFonts::body, 15));
    line->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.6); background: transparent;"));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    lay->addWidget(line);
    // The stretch takes the spare height and so pushes the buttons towards the bottom of the
    // column.
    lay->addStretch(1);
    google_ = signInButton(QStringLiteral("Continue with Google"), Icon::google, column);
    apple_ = signInButton(QStringLiteral("Sign in with Apple"), Icon::apple, column);
    lay->addWidget(google_);
    lay->addSpacing(14);
    lay->addWidget(apple_);
    lay->addSpacing(28);
    // The slot is as high as the spinner and always present, so showing or hiding the spinner does
    // not shift the layout.
    auto* slot = new QWidget(column);
    slot->setFixedHeight(20);
    auto* slotLay = new QHBoxLayout(slot);
    slotLay->setContentsMargins(0, 0, 0, 0);
    spinner_ = new Spinner(20, QColor::fromRgba(AppColors::gold), slot);
    spinner_->hide();
    slotLay->addWidget(spinner_, 0, Qt::AlignCenter);
    lay->addWidget(slot);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(column, 0, Qt::AlignHCenter);

    corner_ = new QPushButton(linkMode ? QStringLiteral("Not now") : QStringLiteral("Skip"), this);
    corner_->setFlat(true);
    corner_->setCursor(Qt::PointingHandCursor);
    corner_->setFont(AppFonts::font(AppFonts::body, 15, QFont::DemiBold));
    // "Skip" is the paper colour, muted: quieter than the sign-in buttons yet
    // readable on the dark ground.
    corner_->setStyleSheet(
        QStringLiteral(
            "QPushButton { color: %1; background: transparent; border: none;"
            " padding: 8px 12px; } QPushButton:disabled { color: rgba(92,100,112,0.3); }")
            .arg(linkMode ? QStringLiteral("#8A929E") : QStringLiteral("rgba(251,248,241,0.6)")));
    // No layout manages this button, so it is sized here; resizeEvent() needs its width to align
    // it to the right.
    corner_->adjustSize();

    connect(google_, &QPushButton::clicked, this, [this] { fireAndForget(run(googleAction, true), "Login"); });
    connect(apple_, &QPushButton::clicked, this, [this] { fireAndForget(run(appleAction, true), "Login"); });
    connect(corner_, &QPushButton::clicked, this, [this] {
        // The link-mode branch pops directly and does not pass the busy check in run(), so the
        // check is made here for both branches.
        if (busy_) return;
        if (linkMode_)
            AppRouter::instance().pop(false);
        else
            fireAndForget(run(anonymousAction), "Login");
    });
}

void LoginScreen::setBusy(bool busy) {
    busy_ = busy;
    for (QPushButton* b : {google_, apple_, corner_}) b->setEnabled(!busy);
    spinner_->setVisible(busy);
}

// On success busy_ stays set, so the buttons remain disabled while the page is being left.
// Exceptions derived from std::exception end here as a log line, plus a snack bar if the page is
// still shown.
Task<> LoginScreen::run(std::function<Task<bool>()> action, bool withAccount) {
    if (busy_) co_return;
    // Becomes null when the widget is destroyed, whereas "this" would dangle after the await.
    QPointer<LoginScreen> self(this);
    // Copied before the await because the member cannot be read once the page is gone, and both
    // the success and failure paths need it.
    const bool link = linkMode_;
    setBusy(true);
    try {
        // Called inside the try block, so an exception thrown while the task is being created is
        // handled like one from the await.
        auto task = action();
        const bool signedIn = co_await std::move(task);
        if (!signedIn) {
            if (self && AppRouter::instance().isShown(self)) self->setBusy(false);
            co_return;
        }
        // Done before the page check below, so a completed sign-in is recorded even if the page
        // was closed in the meantime.
        if (const auto user = AuthService::instance().currentUser(); user && !user->uid.isEmpty()) {
            Analytics::instance().setUserId(user->uid);
            Crashlytics::instance().setUserIdentifier(user->uid);
        }
        // A page that is gone or no longer shown must not navigate on behalf of a sign-in that
        // finished late.
        if (!self || !AppRouter::instance().isShown(self)) co_return;
        auto& router = AppRouter::instance();
        if (link) {
            router.pop(true);
            co_return;
        }
        const bool done =
            onboardingCompleted(HiveService::instance().getPrefValue(QStringLiteral("has_completed_onboarding")));
        router.pushReplacementNamed(done ? QStringLiteral("/library") : QStringLiteral("/onboarding"));
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Login"), QStringLiteral("sign-in failed: ") + errorText(e));
        if (self && AppRouter::instance().isShown(self)) {
            self->setBusy(false);
            // An account that cannot be reached leaves the way on without one.
            const QString wayOn =
                !withAccount ? QString()
                : link       ? QStringLiteral(" Choose \"Not now\" to go on without an account.")
                             : QStringLiteral(" Choose \"Skip\" to go on without an account: your "
                                              "library and imported scores work offline.");
            // A failed anonymous attempt gets no hint about the way on, because going on without
            // an account is what has just failed.
            SnackBar::show(self, QStringLiteral("Sign-in failed: ") + errorText(e) + wayOn,
                           SnackKind::failure);
        }
    }
}

void LoginScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintDarkRadialBackground(p, rect());
}

// The column follows a narrow window and stops at 400: a width of 360 gives 360, a width of 1000
// gives 400, centred by the outer layout. The corner button keeps 16 pixels from the top and
// right, so at width 1000 a button 60 wide sits at x = 924. It is raised because a narrow window's
// column covers the same area.
void LoginScreen::resizeEvent(QResizeEvent*) {
    column_->setFixedWidth(std::min(400, width()));
    corner_->move(width() - corner_->width() - 16, 16);
    corner_->raise();
}

}  // namespace md
