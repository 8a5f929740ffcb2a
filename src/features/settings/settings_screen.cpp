/*
 * Lays out the settings page once and refills its account card whenever the user may have changed.
 * The constructor builds the fixed parts and ends with rebuild(), which reads the current user,
 * sets the status text and photo, and replaces the action buttons. Those buttons start signIn,
 * signOut or editName; a completed sign-in or a saved name leads back to rebuild(), while a
 * sign-out leads to the login route. Work that finishes later holds the screen through a QPointer,
 * because the screen may be gone by then.
 */
#include "features/settings/settings_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/build_info.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/auth/auth_service.h"
#include "features/settings/account_header.h"
#include "features/settings/display_name_dialog.h"
#include "features/settings/settings_logic.h"
#include "routing/app_router.h"
#include "shared/widgets/icons.h"

namespace md {
namespace {

// One colour serves both the icon and the label. name() writes it as #rrggbb, so an alpha value
// would not reach the style sheet. The parent owns the button.
QPushButton* outlinedButton(const QString& label, Icon icon, QRgb color, QWidget* parent) {
    auto* b = new QPushButton(makeIcon(icon, QColor::fromRgba(color), 18), label, parent);
    b->setIconSize(QSize(18, 18));
    b->setMinimumHeight(46);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppFonts::font(AppFonts::body, 15, QFont::DemiBold));
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid #DDD3BA;"
                                    " border-radius: 12px; padding: 0 14px; }"
                                    "QPushButton:hover { background: rgba(221,211,186,0.25); }")
                         .arg(QColor::fromRgba(color).name()));
    return b;
}

}  // namespace

SettingsScreen::SettingsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SettingsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Settings"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(56);
    title->setFont(AppFonts::font(AppFonts::display, 20, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    outer->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the list follow the viewport's width, so the card can shrink and the status text can
    // wrap instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    // The viewport and the list inside it are made transparent, or they would hide the cream that
    // paintEvent fills in.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget(scroll);
    auto* listLay = new QHBoxLayout(list);
    listLay->setContentsMargins(16, 16, 16, 16);
    card_ = new QWidget(list);
    card_->setObjectName(QStringLiteral("AccountCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(QStringLiteral("#AccountCard { background: #FBF8F1; border: 1px solid #DDD3BA;"
                                        " border-radius: 16px; }"));
    // 768 px: a column of 800 less the list's margins of 16 on either side.
    card_->setMaximumWidth(800 - 32);
    auto* cardLay = new QVBoxLayout(card_);
    cardLay->setContentsMargins(20, 18, 20, 20);
    cardLay->setSpacing(8);
    header_ = new AccountHeader(card_);
    cardLay->addWidget(header_);
    status_ = new QLabel(card_);
    status_->setObjectName(QStringLiteral("AccountStatus"));
    status_->setTextFormat(Qt::PlainText);  // holds the account's display name
    status_->setWordWrap(true);
    status_->setFont(AppFonts::font(AppFonts::body, 13));
    status_->setStyleSheet(QStringLiteral("color: #5C6470; background: transparent; border: none;"));
    cardLay->addWidget(status_);
    cardLay->addSpacing(8);
    buttonBox_ = new QWidget(card_);
    buttonBox_->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    auto* boxLay = new QVBoxLayout(buttonBox_);
    boxLay->setContentsMargins(0, 0, 0, 0);
    boxLay->setSpacing(10);
    cardLay->addWidget(buttonBox_);
    // Keeps the card at its own height at the top; without the alignment it would stretch down the
    // whole scroll area.
    listLay->addWidget(card_, 1, Qt::AlignTop);
    scroll->setWidget(list);
    // The scroll area takes the spare height, which holds the version line at the bottom.
    outer->addWidget(scroll, 1);
    auto* version = new QLabel(versionLine(), this);
    version->setObjectName(QStringLiteral("AppVersion"));
    version->setAlignment(Qt::AlignCenter);
    version->setContentsMargins(0, 8, 0, 16);
    version->setFont(AppFonts::font(AppFonts::body, 12));
    version->setStyleSheet(QStringLiteral("color: #5C6470; background: transparent;"));
    outer->addWidget(version);
    // Comes last because it fills the header, the status label and the button box created above.
    rebuild();
}

// Matches the whole label exactly and returns null when the present set has no such button, as for
// "Sign In" while an account is signed in.
QPushButton* SettingsScreen::button(const QString& label) const {
    for (auto* b : buttons_)
        if (b->text() == label) return b;
    return nullptr;
}

// Buttons obtained earlier from button() or accountButtons() are deleted here, so callers must
// fetch them again afterwards.
void SettingsScreen::rebuild() {
    auto& auth = AuthService::instance();
    const std::optional<AuthUser> user = auth.currentUser();
    status_->setText(settingsStatusLine(user));
    // Without a user the address is empty, which takes the header back to the icon and drops the
    // former account's photo.
    header_->setPhotoUrl(user ? user->photoUrl : QString());
    // Deleting a widget also removes it from its layout, so the new buttons go into an empty box.
    qDeleteAll(buttons_);
    buttons_.clear();
    auto* lay = buttonBox_->layout();
    if (auth.isGuest()) {
        auto* b = outlinedButton(QStringLiteral("Sign In"), Icon::login, AppColors::ink, buttonBox_);
        connect(b, &QPushButton::clicked, this, [this] { fireAndForget(signIn(), "Settings"); });
        buttons_.append(b);
    } else {
        auto* edit = outlinedButton(QStringLiteral("Edit Display Name"), Icon::edit, AppColors::ink, buttonBox_);
        connect(edit, &QPushButton::clicked, this, [this] { editName(); });
        auto* out = outlinedButton(QStringLiteral("Sign out"), Icon::logout, AppColors::red, buttonBox_);
        connect(out, &QPushButton::clicked, this, [this] { fireAndForget(signOut(), "Settings"); });
        buttons_ << edit << out;
    }
    for (auto* b : buttons_) lay->addWidget(b);
}

// The screen may be deleted or left while the sign-in is pending, so the card is rebuilt only if
// the screen still exists and is shown. Nothing is caught here: a failure ends the coroutine
// before the rebuild.
Task<> SettingsScreen::signIn() {
    QPointer<SettingsScreen> self(this);
    auto required = AuthService::instance().requireSignIn(this);
    co_await std::move(required);
    if (self && AppRouter::instance().isShown(self)) self->rebuild();
}

Task<> SettingsScreen::signOut() {
    QPointer<SettingsScreen> self(this);
    try {
        auto out = AuthService::instance().signOut();
        co_await std::move(out);
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Settings"), QStringLiteral("sign-out failed: ") + errorText(e));
        // A failed sign-out is only logged, and the screen stays where it is.
        co_return;
    }
    // If the user has already moved to another screen, the sign-out does not pull them away to the
    // login page.
    if (self && AppRouter::instance().isShown(self))
        AppRouter::instance().pushNamedAndRemoveAll(QStringLiteral("/login"));
}

// Returns null without a user, since there is no name to edit; otherwise the window owns the
// returned dialog, which deletes itself on dismissal.
DisplayNameDialog* SettingsScreen::editName() {
    const auto user = AuthService::instance().currentUser();
    if (!user) return nullptr;
    // The dialog belongs to the window and not to this screen, so it can outlive the screen and
    // its callback must check first.
    QPointer<SettingsScreen> self(this);
    return new DisplayNameDialog(this, user->displayName, [self] {
        if (self) self->rebuild();
    });
}

void SettingsScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppColors::cream));
}

}  // namespace md
