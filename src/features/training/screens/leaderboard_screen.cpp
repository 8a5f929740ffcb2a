/*
 * Builds the weekly league page from the callables in its deps and reloads it on demand. The
 * constructor, the refresh and retry buttons, a finished name edit and a pull past the top all go
 * through refreshLeaderboard, which raises a generation number, rebuilds the card, shows a spinner
 * and starts the load coroutine. When the fetch ends, the coroutine touches the page only if the
 * page still exists and its number is still the newest. It then rebuilds the card and fills the
 * list with rows, an empty note or a failure. The list state also decides whether a pull may start
 * another fetch.
 */
#include "features/training/screens/leaderboard_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/errors.h"
#include "core/log.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/auth/auth_service.h"
#include "features/practice/data/leaderboard_service.h"
#include "features/practice/data/league_info.h"
#include "features/settings/display_name_dialog.h"
#include "shared/utils/avatar_images.h"
#include "features/training/widgets/leaderboard_row.h"
#include "features/training/widgets/league_shield.h"
#include "shared/widgets/outside_text.h"
#include "network/server_not_set_up.h"
#include "shared/widgets/spinner.h"

namespace md {

namespace {

const QString kComponent = QStringLiteral("Leaderboard");

QLabel* label(const QString& text, const QFont& font, const QString& style, QWidget* parent) {
    auto* l = new QLabel(parent);
    setOutsideText(l, text);  // names of other users among them
    l->setFont(font);
    l->setStyleSheet(style);
    return l;
}

QPushButton* flatButton(const QString& text, const QString& tip, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setToolTip(tip);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppFonts::font(AppFonts::body, 20, QFont::Bold));
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: #060D18; border: none; padding: 4px 10px; }"));
    return b;
}

}  // namespace

// The lambdas hold the service by reference, so it must outlive the deps and any screen made from
// them. onBack stays empty here and is left to whoever opens the page.
LeaderboardScreenDeps LeaderboardScreenDeps::fromService(LeaderboardService& service) {
    LeaderboardScreenDeps deps;
    deps.fetchLeaderboard = [&service] { return service.fetchLeaderboard(); };
    deps.currentLeague = [&service] { return service.currentLeague(); };
    deps.timeRemaining = [&service] { return service.getLeagueTimeRemaining(); };
    deps.avatars = std::make_shared<HttpAvatarImages>();
    return deps;
}

LeaderboardScreen::LeaderboardScreen(LeaderboardScreenDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("LeaderboardScreen"));
    // Lets the style sheet paint the background of a QWidget subclass that has no paintEvent of
    // its own. The object name in the selector keeps that background from passing down to the
    // child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#LeaderboardScreen { background: #F3EFE6; }"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(20, 12, 20, 0);
    page->setSpacing(14);

    auto* bar = new QHBoxLayout;
    auto* back = flatButton(QStringLiteral("←"), QStringLiteral("Back"), this);
    connect(back, &QPushButton::clicked, this, [this] {
        if (deps_.onBack) deps_.onBack();
    });
    bar->addWidget(back);
    bar->addWidget(label(QStringLiteral("Weekly Leaderboard"),
                         AppFonts::font(AppFonts::display, 24, QFont::Bold),
                         QStringLiteral("color: #060D18;"), this),
                   1);
    refresh_ = flatButton(QStringLiteral("⟳"), QStringLiteral("Refresh"), this);
    connect(refresh_, &QPushButton::clicked, this, [this] { refreshLeaderboard(); });
    bar->addWidget(refresh_);
    page->addLayout(bar);

    // A layout of its own for the card, so that buildLeagueCard can swap the card without losing
    // its place between the bar and the list.
    cardHost_ = new QVBoxLayout;
    page->addLayout(cardHost_);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    listBody_ = new QWidget;
    listBody_->setObjectName(QStringLiteral("LeaderboardList"));
    listBody_->setStyleSheet(QStringLiteral("#LeaderboardList { background: #F3EFE6; }"));
    listLayout_ = new QVBoxLayout(listBody_);
    listLayout_->setContentsMargins(0, 4, 0, 20);
    listLayout_->setSpacing(8);
    scroll_->setWidget(listBody_);
    // Wheel and mouse events of a scroll area arrive at its viewport, so the filter has to sit
    // there and not on scroll_ itself.
    scroll_->viewport()->installEventFilter(this);
    page->addWidget(scroll_, 1);

    // Has to come last, because it fills cardHost_ and listLayout_ and reads the deps.
    refreshLeaderboard();
}

// Replaces the whole card and points shield_, leagueTitle_ and timer_ at the new one in the same
// call, so none of them is left on the old card when it is deleted. It runs twice in a load that
// is not overtaken: at the start and again after the fetch.
void LeaderboardScreen::buildLeagueCard() {
    if (card_) {
        cardHost_->removeWidget(card_);
        // deleteLater leaves the old card alive until the event loop runs, so it is hidden to keep
        // it from showing beside the new one.
        card_->hide();
        card_->deleteLater();
    }
    const LeagueInfo league =
        getLeagueByName(deps_.currentLeague ? deps_.currentLeague() : QString());
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("LeagueCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(
        QStringLiteral("#LeagueCard { background: #FBF8F1; border: 1px solid #DDD3BA;"
                       " border-radius: 20px; }"));
    auto* box = new QVBoxLayout(card_);
    box->setContentsMargins(18, 16, 18, 16);
    box->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    shield_ = new LeagueShield(league.name, QColor::fromRgba(league.color), card_);
    top->addWidget(shield_);
    auto* names = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    leagueTitle_ = label(league.name + QStringLiteral(" League"),
                         AppFonts::font(AppFonts::display, 20, QFont::Bold),
                         QStringLiteral("color: #060D18; border: none;"), card_);
    titleRow->addWidget(leagueTitle_);
    titleRow->addWidget(label(QStringLiteral("ACTIVE"),
                              AppFonts::font(AppFonts::body, 10, QFont::ExtraBold),
                              QStringLiteral("color: #0A1422; background: #05E772; border: none;"
                                             " border-radius: 6px; padding: 2px 6px;"),
                              card_));
    titleRow->addStretch(1);
    names->addLayout(titleRow);
    // The remaining time is read once for each card and nothing here ticks it, so the text changes
    // only when the card is rebuilt. timerText relies on the two-character prefix.
    timer_ = label(
        QStringLiteral("⏱ ") + (deps_.timeRemaining ? deps_.timeRemaining() : QString()),
        AppFonts::font(AppFonts::mono, 12, QFont::Bold),
        QStringLiteral("color: #0A1422; background: #ECE6D8; border: none; border-radius: 10px;"
                       " padding: 3px 10px;"),
        card_);
    // Maximum stops the label at the width of its text; otherwise the layout could stretch the
    // coloured pill across the card.
    timer_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    names->addWidget(timer_);
    top->addLayout(names, 1);
    box->addLayout(top);
    auto* description = label(league.description, AppFonts::font(AppFonts::body, 13),
                              QStringLiteral("color: #5C6470; border: none;"), card_);
    description->setWordWrap(true);
    box->addWidget(description);
    cardHost_->addWidget(card_);
}

QString LeaderboardScreen::leagueTitle() const {
    return leagueTitle_ ? leagueTitle_->text() : QString();
}

// Cuts off the stopwatch sign and the space that buildLeagueCard puts in front, one UTF-16 unit
// each: "⏱ 2d 4h" gives "2d 4h". A change to that prefix needs a change here.
QString LeaderboardScreen::timerText() const {
    return timer_ ? timer_->text().mid(2) : QString();
}

void LeaderboardScreen::refreshLeaderboard() {
    // Drops what the wheel has gathered, so that the next refresh by wheel needs a full pull
    // again.
    pull_ = 0;
    // Raised before the load starts, which makes any load still running stale. If load 3 is under
    // way and the user refreshes, load 4 starts, and load 3 finds 4 in generation_ when it ends
    // and leaves the page alone.
    const int generation = ++generation_;
    buildLeagueCard();
    // Comes before the load, so that a fetch that ends at once cannot have its result covered by
    // the spinner.
    showLoading();
    fireAndForget(load(generation), "Leaderboard");
}

Task<> LeaderboardScreen::load(int generation) {
    // The screen can be destroyed while the fetch is awaited. After the await, members are reached
    // only through this pointer and only once it has been checked.
    QPointer<LeaderboardScreen> self(this);
    std::vector<LeaderboardParticipant> rows;
    bool failed = false;
    bool serverNotSetUp = false;
    try {
        // Called inside the try so that a throw from the call itself is handled like a failed
        // fetch. An empty fetchLeaderboard ends up here too: std::function throws
        // bad_function_call, and the page shows the failure.
        auto fetch = deps_.fetchLeaderboard();
        rows = co_await std::move(fetch);
    } catch (const std::exception& e) {
        // Uses no member of the screen, since the page may be gone by now. The failure is logged
        // even when a newer refresh has made this load stale.
        log::write(kComponent, QStringLiteral("Failed to load leaderboard: ") + errorText(e));
        failed = true;
        serverNotSetUp = isServerNotSetUp(e);
    }
    // A newer refresh owns the page.
    if (!self || generation != self->generation_) co_return;
    self->buildLeagueCard();  // the fetch may have moved the league
    if (failed)
        self->showFailed(serverNotSetUp);
    else
        self->showRows(rows);
}

void LeaderboardScreen::clearList() {
    // The button is about to be deleted with the list, so the pointer is cleared first and
    // tryAgainButton gives null until showFailed makes another.
    tryAgain_ = nullptr;
    // takeAt hands over the layout item, which must be deleted here; spacings and stretches are
    // items without a widget. The widgets go by deleteLater because a click on the retry button
    // leads here, and deleting the button at once would destroy it while it is still emitting its
    // signal.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void LeaderboardScreen::showLoading() {
    clearList();
    // While this state holds, wheel and drag pulls start no further fetch; the refresh button
    // still does.
    state_ = ListState::loading;
    listLayout_->addSpacing(40);
    listLayout_->addWidget(new Spinner(32, QColor::fromRgba(AppColors::navy), listBody_), 0,
                           Qt::AlignHCenter);
    listLayout_->addStretch(1);
}

void LeaderboardScreen::showFailed(bool serverNotSetUp) {
    clearList();
    state_ = ListState::failed;
    listLayout_->addSpacing(40);
    auto* face =
        label(QStringLiteral("😢"), AppFonts::font(AppFonts::body, 40), QString(), listBody_);
    listLayout_->addWidget(face, 0, Qt::AlignHCenter);
    QLabel* message = label(
        serverNotSetUp ? serverNotSetUpMessage() : QStringLiteral("Failed to load leaderboard."),
        AppFonts::font(AppFonts::body, 15), QStringLiteral("color: #5C6470;"), listBody_);
    message->setObjectName(QStringLiteral("LeaderboardFailure"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    listLayout_->addWidget(message, 0, Qt::AlignHCenter);
    // tryAgain_ stays null on this path, as clearList left it.
    if (serverNotSetUp) {
        listLayout_->addStretch(1);
        return;
    }
    tryAgain_ = new QPushButton(QStringLiteral("Try Again"), listBody_);
    tryAgain_->setCursor(Qt::PointingHandCursor);
    tryAgain_->setFont(AppFonts::font(AppFonts::body, 14, QFont::Bold));
    tryAgain_->setStyleSheet(
        QStringLiteral("QPushButton { color: #FBF8F1; background: #0A1422; border: none;"
                       " border-radius: 12px; padding: 10px 22px; }"));
    connect(tryAgain_, &QPushButton::clicked, this, [this] { refreshLeaderboard(); });
    listLayout_->addWidget(tryAgain_, 0, Qt::AlignHCenter);
    listLayout_->addStretch(1);
}

void LeaderboardScreen::showRows(const std::vector<LeaderboardParticipant>& rows) {
    clearList();
    if (rows.empty()) {
        state_ = ListState::empty;
        listLayout_->addSpacing(40);
        listLayout_->addWidget(
            label(QStringLiteral("No players found yet. Go practice!"),
                  AppFonts::font(AppFonts::body, 15), QStringLiteral("color: #5C6470;"), listBody_),
            0, Qt::AlignHCenter);
        listLayout_->addStretch(1);
        return;
    }
    state_ = ListState::list;
    // Asked once for the whole list, so that all the rows are built from the same answer.
    const bool guest = AuthService::instance().isGuest();
    const int count = int(rows.size());
    for (int i = 0; i < count; ++i) {
        // Stays empty for other players' rows and for a guest's own row, so those rows get no edit
        // action.
        std::function<void()> edit;
        if (rows[i].isCurrentUser && !guest) edit = [this] { editName(); };
        listLayout_->addWidget(
            new LeaderboardRow(rows[i], i, count, deps_.avatars, std::move(edit), listBody_));
    }
    // Takes up the spare height, so that a short list stays at the top instead of spreading out.
    listLayout_->addStretch(1);
}

// Reads the rows back from the layout instead of keeping a second list that could fall out of
// step. Spacers have no widget and other widgets fail the cast, so the result is empty while
// loading, after a failure and for an empty board.
QList<LeaderboardRow*> LeaderboardScreen::rows() const {
    QList<LeaderboardRow*> out;
    for (int i = 0; i < listLayout_->count(); ++i)
        if (auto* row = qobject_cast<QWidget*>(listLayout_->itemAt(i)->widget()))
            if (auto* r = dynamic_cast<LeaderboardRow*>(row)) out.append(r);
    return out;
}

// Gives null when nobody is signed in or the account is anonymous. Otherwise the dialog is a child
// of this screen, and its callback fetches the board again.
DisplayNameDialog* LeaderboardScreen::editName() {
    const auto user = AuthService::instance().currentUser();
    if (!user || user->isAnonymous) return nullptr;
    QPointer<LeaderboardScreen> self(this);
    return new DisplayNameDialog(this, user->displayName, [self] {
        if (self) self->refreshLeaderboard();
    });
}

// Watches for pulls without consuming anything: each path returns false, so the scroll area still
// handles the event as usual.
bool LeaderboardScreen::eventFilter(QObject* o, QEvent* e) {
    if (o != scroll_->viewport()) return false;
    QScrollBar* bar = scroll_->verticalScrollBar();
    // The filter runs before the scroll area handles the event, so the wheel step that brings the
    // list to its top does not yet count as a pull. A list too short to scroll is at its top all
    // the time.
    const bool atTop = bar->value() == bar->minimum();
    switch (e->type()) {
        case QEvent::Wheel: {
            const int dy = static_cast<QWheelEvent*>(e)->angleDelta().y();
            // Only upward turns made at the top add up. A downward or purely sideways turn, or one
            // made further down, starts the count again.
            if (!atTop || dy <= 0) {
                pull_ = 0;
                return false;
            }
            pull_ += dy;
            // A common wheel notch is 120 units, so two notches at the top reach 240 and refresh.
            if (pull_ >= kPullThreshold && state_ != ListState::loading) refreshLeaderboard();
            return false;
        }
        case QEvent::MouseButtonPress:
            dragStart_.reset();
            // A press further down leaves dragStart_ empty, so that drag cannot refresh even if it
            // reaches the top on its way.
            if (atTop) dragStart_ = int(static_cast<QMouseEvent*>(e)->position().y());
            return false;
        case QEvent::MouseMove: {
            // A drag that starts at the top and pulls the list down far enough.
            if (!dragStart_ || !atTop) return false;
            // Measured from the press, not from the last move: a press at y 100 refreshes once the
            // pointer is at 180 or lower.
            const int pulled = int(static_cast<QMouseEvent*>(e)->position().y()) - *dragStart_;
            if (pulled >= kPullDragPixels && state_ != ListState::loading) {
                // Forgets the start, so that one drag refreshes only once however far it goes on.
                dragStart_.reset();
                refreshLeaderboard();
            }
            return false;
        }
        case QEvent::MouseButtonRelease:
            dragStart_.reset();
            return false;
        default:
            return false;
    }
}

}  // namespace md
