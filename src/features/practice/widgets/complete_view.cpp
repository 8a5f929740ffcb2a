/*
 * Builds and animates the page shown when a session ends. The constructor derives the figures from
 * the training state, lays out badge, tiles, leaderboard and buttons in a scrolling column, and
 * starts an endless background animation. The badge and the leaderboard are separate widgets
 * driven by their own animations: each tick stores a number and calls update(), and the paint code
 * reads that number. The leaderboard first shows its opening order and, after a delay, slides its
 * rows to their new places. Buttons lead out through the callbacks passed in, and sharing goes
 * through optional hooks.
 */
#include "features/practice/widgets/complete_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "features/practice/data/session_texts.h"
#include "shared/widgets/confetti_overlay.h"

namespace md {

using namespace practice_colors;

namespace {
QString css(const QColor& c) {
    return c.name(QColor::HexArgb);
}
// Distance in pixels between the tops of neighbouring rows. paintEvent draws boxes 44 high with a
// 4 pixel offset, so 8 pixels stay free between two rows; change these numbers together.
constexpr int kRowPitch = 52;

// The tile's style has no selector, so Qt applies it to the child labels too; they set border:none
// to avoid a frame of their own. valueOut may be null when the caller does not need the value
// label.
QWidget* summaryStat(const QString& value, const QString& label, QLabel** valueOut,
                     QWidget* parent) {
    auto* tile = new QWidget(parent);
    tile->setStyleSheet(QStringLiteral("background:%1;border:1px solid %2;border-radius:12px;")
                            .arg(css(surface), css(border)));
    auto* col = new QVBoxLayout(tile);
    auto* v = new QLabel(value, tile);
    v->setAlignment(Qt::AlignCenter);
    v->setStyleSheet(QStringLiteral("color:white;font-size:16px;font-weight:800;border:none;"));
    auto* l = new QLabel(label, tile);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color:%1;font-size:11px;border:none;").arg(css(grey)));
    col->addWidget(v);
    col->addWidget(l);
    if (valueOut) *valueOut = v;
    return tile;
}
}  // namespace

namespace {
// Overshoots the end value and swings back to it. With period 0.4 and the default amplitude, a run
// from 0 to 1 stands at 1.25 after a fifth of its time, which is 200 ms for the badge. Code using
// the value must therefore accept numbers above 1.
QEasingCurve elasticOut() {
    QEasingCurve c(QEasingCurve::OutElastic);
    c.setPeriod(0.4);
    return c;
}
}  // namespace

PopBadge::PopBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CompleteBadge"));
    setFixedSize(68, 68);
    pop_ = new QVariantAnimation(this);
    pop_->setDuration(1000);
    pop_->setEasingCurve(elasticOut());
    pop_->setStartValue(0.0);
    pop_->setEndValue(1.0);
    connect(pop_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scale_ = v.toDouble();
        update();
    });
    pop_->start();
}

void PopBadge::paintEvent(QPaintEvent*) {
    // Nothing is drawn until the animation has produced a positive scale; a scale of zero would
    // also give the painter a transform that cannot be inverted.
    if (scale_ <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale_, scale_);
    // Centred on the origin, which was moved to the middle of the widget, so the badge grows from
    // its centre. At scale 1 the 66 pixel disc and its 2 pixel pen exactly fill the 68 pixel
    // widget.
    const QRectF disc(-33, -33, 66, 66);
    p.setBrush(QColor(0xF3, 0xC9, 0x69, 0x33));
    p.setPen(QPen(accent, 2));
    p.drawEllipse(disc);
    QFont f = font();
    f.setPixelSize(30);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(disc, Qt::AlignCenter, QStringLiteral("🎉"));
}

// The height follows from the number of rows, so three rows give 156 pixels and an empty window
// gives a widget of no height. tops_ is seeded with the resting place of each shown row, so the
// first paint is already in order. The slide and the player's growth wait for rise().
LeaderboardRise::LeaderboardRise(std::vector<LeaderboardParticipant> window, int beforeXp,
                                 int afterXp, int riseDelayMs, QWidget* parent)
    : QWidget(parent), window_(std::move(window)), afterXp_(afterXp) {
    (void)beforeXp;
    setObjectName(QStringLiteral("LeaderboardRise"));
    setFixedHeight(int(window_.size()) * kRowPitch);
    for (const ShownRow& r : shown()) tops_[r.row.uid] = targetTop(r.row.uid);
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(1000);
    slide_->setEasingCurve(QEasingCurve::InOutCubic);
    slide_->setStartValue(0.0);
    slide_->setEndValue(1.0);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        // Moves each row from its saved start towards its target. A row going from 104 to 0 stands
        // at 52 when t is 0.5. The target is looked up again on each tick, so at t = 1 the row
        // rests exactly where shown() ranks it.
        for (auto& [uid, top] : tops_) top = from_[uid] + (targetTop(uid) - from_[uid]) * t;
        update();
    });
    grow_ = new QVariantAnimation(this);
    grow_->setDuration(500);
    grow_->setEasingCurve(elasticOut());
    grow_->setStartValue(0.0);
    grow_->setEndValue(1.0);
    connect(grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        grown_ = v.toDouble();
        update();
    });
    const QPointer<LeaderboardRise> self(this);
    // Passing this as context drops the timer if the widget is destroyed before the delay ends.
    QTimer::singleShot(riseDelayMs, this, [self] {
        if (self) self->rise();
    });
}

// The place in shown() times the row pitch: the third row gets 104. The first match wins, so uids
// have to be unique within the window. An unknown uid yields 0, the top place.
int LeaderboardRise::targetTop(const QString& uid) const {
    const std::vector<ShownRow> rows = shown();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].row.uid == uid) return int(i) * kRowPitch;
    return 0;
}

// Runs once; further calls return at the test. The current tops are copied to from_ before the
// animations start, because the slide overwrites tops_ while it still needs the starting values.
void LeaderboardRise::rise() {
    if (risen_) return;
    from_ = tops_;
    risen_ = true;
    slide_->start();
    grow_->start();
}

void LeaderboardRise::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(box, panel);
    p.setPen(border);
    p.drawPath(box);
    for (const ShownRow& r : shown()) {
        const bool me = r.row.uid == kCurrentUserUid;
        // The count test keeps a row without a stored position from throwing in at(); it is drawn
        // at the top instead.
        const double top = tops_.count(r.row.uid) ? tops_.at(r.row.uid) : 0;
        QRectF row(12, top + 4, width() - 24, 44);
        if (me) {
            // Half of the extra size goes to each side, so the box grows around its own centre. A
            // playerScale() of 1.1 turns the height of 44 into 48.4, adding 2.2 above and 2.2
            // below.
            const double grow = playerScale() - 1.0;
            row = row.adjusted(-row.width() * grow / 2, -row.height() * grow / 2,
                               row.width() * grow / 2, row.height() * grow / 2);
        }
        QPainterPath shape;
        shape.addRoundedRect(row, 10, 10);
        QColor fill = me ? accent : surface;
        if (me) fill.setAlphaF(0.15f);
        p.fillPath(shape, fill);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(me ? accent : border, me ? 1.5 : 1));
        p.drawPath(shape);
        const QRectF avatar(row.left() + 10, row.center().y() - 13, 26, 26);
        QLinearGradient g(avatar.topLeft(), avatar.bottomRight());
        g.setColorAt(0, accent);
        g.setColorAt(1, QColor(0xB4, 0xA6, 0xFF));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawEllipse(avatar);
        const QString initial =
            r.row.displayName.isEmpty() ? QStringLiteral("?") : r.row.displayName.left(1).toUpper();
        p.setPen(background);
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(12);
        p.setFont(f);
        p.drawText(avatar, Qt::AlignCenter, initial);
        p.setPen(Qt::white);
        f.setPixelSize(13);
        p.setFont(f);
        // The name starts 46 pixels into the row, after the avatar, and is 170 narrower than the
        // row, so it ends 14 pixels before the score column. Longer names are elided to that
        // width.
        const QRectF nameBox(avatar.right() + 10, row.top(), row.width() - 170, row.height());
        p.drawText(
            nameBox, Qt::AlignVCenter | Qt::AlignLeft,
            p.fontMetrics().elidedText(r.row.displayName, Qt::ElideRight, int(nameBox.width())));
        if (me) {
            f.setPixelSize(10);
            p.setFont(f);
            p.setPen(accent);
            p.drawText(QRectF(row.right() - 150, row.top(), 40, row.height()), Qt::AlignVCenter,
                       QStringLiteral("YOU"));
        }
        f.setPixelSize(13);
        f.setFamily(QStringLiteral("JetBrains Mono"));
        p.setFont(f);
        p.setPen(accent);
        p.drawText(QRectF(row.right() - 110, row.top(), 80, row.height()),
                   Qt::AlignVCenter | Qt::AlignRight,
                   QStringLiteral("⭐ ") + QString::number(r.shownXp));
        p.setPen(grey);
        p.drawText(QRectF(row.right() - 28, row.top(), 24, row.height()), Qt::AlignVCenter,
                   QStringLiteral("XP"));
    }
}

CompleteView::CompleteView(const TrainingState& state, bool isAcademy,
                           std::function<void()> onRestart, std::function<void()> onContinue,
                           CompleteViewDeps deps, QWidget* parent)
    : QWidget(parent), state_(state), academy_(isAcademy), deps_(std::move(deps)) {
    setObjectName(QStringLiteral("CompleteView"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Created without a parent because setWidget() makes the scroll area its owner. The
    // transparent backgrounds let the page's moving glow show through, and the maximum width with
    // the centre alignment keeps the column readable on wide windows.
    auto* body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    body->setStyleSheet(QStringLiteral("background:transparent;"));
    scroll->setWidget(body);
    scroll->setAlignment(Qt::AlignHCenter);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 32, 24, 24);
    col->setSpacing(12);
    body->setMaximumWidth(520);

    badge_ = new PopBadge(body);
    col->addWidget(badge_, 0, Qt::AlignHCenter);
    title_ = new QLabel(
        isAcademy ? QStringLiteral("Well done!") : QStringLiteral("Piece complete!"), body);
    title_->setObjectName(QStringLiteral("CompleteTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setStyleSheet(QStringLiteral("color:white;font-size:26px;font-weight:900;"));
    col->addWidget(title_);
    // The quoted line is left out altogether when the state has none, so no empty gap appears.
    if (state.voiceLineText) {
        auto* line =
            new QLabel(QStringLiteral("“") + *state.voiceLineText + QStringLiteral("”"), body);
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        line->setStyleSheet(QStringLiteral("color:%1;font-style:italic;").arg(css(grey)));
        col->addWidget(line);
    }
    const CompletionFigures figures = completionFigures(state);
    auto* tiles = new QHBoxLayout;
    tiles->addWidget(summaryStat(QStringLiteral("⭐ %1/%2").arg(figures.stars).arg(figures.maxStars),
                                 QStringLiteral("Stars"), &stars_, body));
    tiles->addWidget(summaryStat(QStringLiteral("+%1 XP").arg(state.sessionXp),
                                 QStringLiteral("Earned XP"), nullptr, body));
    tiles->addWidget(summaryStat(QStringLiteral("🔥 %1").arg(state.streakCount),
                                 QStringLiteral("Streak"), nullptr, body));
    col->addLayout(tiles);

    auto* heading = new QLabel(QStringLiteral("LEADERBOARD CLIMB"), body);
    heading->setStyleSheet(
        QStringLiteral("color:%1;font-family:'JetBrains Mono';font-size:11px;letter-spacing:1.4px;")
            .arg(css(accent)));
    col->addWidget(heading);
    const int after = deps_.totalXp;
    // totalXp is taken to include this session already, so the earlier total is found by
    // subtraction: 500 with 40 earned gives 460. The floor of 0 covers a session larger than the
    // total.
    const int before = std::max(0, after - state.sessionXp);
    std::vector<LeaderboardParticipant> window;
    // Both boards must be built in this order, before and then after. Without the leaderboard hook
    // the window stays empty and the climb takes up no height.
    if (deps_.leaderboard)
        window = climbWindow(deps_.leaderboard(before, deps_.playerName),
                             deps_.leaderboard(after, deps_.playerName));
    climb_ = new LeaderboardRise(window, before, after, deps_.riseDelayMs, body);
    col->addWidget(climb_);

    share_ = new QPushButton(QStringLiteral("⤴  Share Success"), body);
    share_->setObjectName(QStringLiteral("Share Success"));
    share_->setMinimumHeight(44);
    share_->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:1.5px "
                                         "solid %1;border-radius:14px;font-weight:800;}")
                              .arg(css(accent)));
    primary_ = new QPushButton(
        isAcademy ? QStringLiteral("Continue") : QStringLiteral("Practice again"), body);
    primary_->setObjectName(QStringLiteral("PrimaryAction"));
    primary_->setMinimumHeight(48);
    primary_->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:%2;border:none;border-"
                                           "radius:14px;font-size:15px;font-weight:900;}")
                                .arg(css(background), css(accent)));
    secondary_ = new QPushButton(
        isAcademy ? QStringLiteral("Practice again") : QStringLiteral("Done"), body);
    secondary_->setObjectName(QStringLiteral("SecondaryAction"));
    secondary_->setStyleSheet(
        QStringLiteral("QPushButton{color:%1;background:transparent;border:none;font-weight:700;}")
            .arg(css(grey)));
    col->addWidget(share_);
    col->addWidget(primary_);
    col->addWidget(secondary_);
    col->addStretch(1);
    connect(share_, &QPushButton::clicked, this, [this] { _shareSuccess(); });
    // Both buttons copy both callbacks, because isAcademy decides which one is primary: Continue
    // runs onContinue in an academy session, while elsewhere the primary button runs onRestart and
    // Done runs onContinue. A callback that was not given makes its button do nothing.
    auto restart = std::move(onRestart);
    auto next = std::move(onContinue);
    connect(primary_, &QPushButton::clicked, this, [isAcademy, restart, next] {
        if (isAcademy ? bool(next) : bool(restart)) (isAcademy ? next : restart)();
    });
    connect(secondary_, &QPushButton::clicked, this, [isAcademy, restart, next] {
        if (isAcademy ? bool(restart) : bool(next)) (isAcademy ? restart : next)();
    });

    // Lies over the whole page outside the layout, so it must let mouse events through or the
    // buttons below could not be clicked. paintEvent finds it again by its object name, so the two
    // strings have to match.
    auto* confetti = new ConfettiOverlay(this);
    confetti->setAttribute(Qt::WA_TransparentForMouseEvents);
    confetti->setGeometry(rect());
    confetti->setObjectName(QStringLiteral("Confetti"));
    background_ = new QVariantAnimation(this);
    background_->setDuration(12000);
    background_->setStartValue(0.0);
    background_->setEndValue(1.0);
    // Repeats until the view is destroyed. The values 0 and 1 are the same angle in paintEvent, so
    // no jump shows between rounds.
    background_->setLoopCount(-1);
    connect(background_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        turn_ = v.toDouble();
        update();
    });
    background_->start();
}

QString CompleteView::successText() const {
    const CompletionFigures f = completionFigures(state_);
    // The md:: prefix is needed: inside the class the plain name would find this member and not
    // the free function.
    return md::successText(academy_, state_.title, f.stars, f.maxStars, state_.sessionXp,
                           state_.streakCount);
}

void CompleteView::_shareSuccess() {
    const QString text = successText();
    if (deps_.copyText) deps_.copyText(text);
    if (deps_.snack)
        deps_.snack(this, QStringLiteral("Copied to the clipboard — paste it anywhere to share."));
}

void CompleteView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), background);
    // The glow circles a point at half the width and a third of the height, with radius 60, once
    // in 12 seconds. At turn_ 0.25 the cosine is 0 and the sine 1, so it stands 60 pixels below
    // that point.
    const QPointF c(width() / 2.0 + 60 * std::cos(turn_ * 2 * M_PI),
                    height() / 3.0 + 60 * std::sin(turn_ * 2 * M_PI));
    QRadialGradient g(c, 225);
    g.setColorAt(0, QColor(0xF3, 0xC9, 0x69, 31));
    g.setColorAt(0.6, QColor(0xF3, 0xC9, 0x69, 8));
    g.setColorAt(1, QColor(0xF3, 0xC9, 0x69, 0));
    p.fillRect(rect(), g);
    if (auto* confetti = findChild<QWidget*>(QStringLiteral("Confetti"))) {
        // Keeps the confetti the size of the page after a resize, as no layout does it; the
        // comparison skips the call when nothing has changed.
        if (confetti->geometry() != rect()) confetti->setGeometry(rect());
        confetti->raise();
    }
}

}  // namespace md
