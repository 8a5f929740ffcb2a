/*
 * Builds and paints the onboarding screens on which the user picks something, and the closing
 * summary card. CoachStep and ListStep keep no copy of the choices: they read them from the
 * OnboardingFlow they share, and a tap calls back into it. CoachStep draws its content by hand and
 * hit-tests the card rectangles it paints, while ListStep creates child cards once in its
 * constructor and then copies flow state into them in refresh(). MascotSpeechRow measures its
 * wrapped text with one function for both layout and painting. ReadyStep has no flow and paints
 * from the details handed to its constructor.
 */
#include "features/onboarding/widgets/choice_steps.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "features/onboarding/data/onboarding_catalog.h"
#include "features/onboarding/data/onboarding_rules.h"
#include "features/onboarding/providers/onboarding_flow.h"
#include "features/onboarding/widgets/choice_card.h"
#include "features/onboarding/widgets/onboarding_palette.h"
#include "features/practice/widgets/coach_mascot.h"
#include "features/training/widgets/maestro_mascot_painter.h"

namespace md::onboarding {
namespace {

// Side of the square mascot face in the speech row; the bubble starts 14 px to its right.
constexpr double kFace = 70;
constexpr double kTextLeft = 14;  // bubble edge to text
constexpr double kTextTop = 12;

// Makes a wrapping label owned by its parent. The colour goes in through the palette's WindowText
// role, which QLabel uses for plain text.
QLabel* label(const QString& text, const QFont& font, QWidget* parent, QColor colour = inkColor()) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setWordWrap(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

}  // namespace

// ---- Speech row ----

MascotSpeechRow::MascotSpeechRow(OnboardingFlow* flow, QString text, QWidget* parent)
    : QWidget(parent), flow_(flow), text_(std::move(text)) {
    // Fixed vertically, so the column gives the row exactly the height heightForWidth() asks for
    // and neither stretches nor squeezes the bubble.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Gives the text area inside the bubble for a row w wide. At w = 400 the bubble starts at 84 and
// the text is 400 - 84 - 28 = 288 wide from x = 98, so the bubble ends flush with the row's right
// edge. Below w = 152 the width stops shrinking at 40. Layout and painting both use this
// rectangle, and its font must stay the one paintEvent() draws with, or the text would wrap
// differently from what was measured.
QRectF MascotSpeechRow::bubbleTextRect(double w) const {
    const double bubbleLeft = kFace + 14;
    const double textW = std::max(40.0, w - bubbleLeft - 2 * kTextLeft);
    const QFontMetricsF m(bodyFont(14, QFont::Bold));
    const QRectF bounds = m.boundingRect(QRectF(0, 0, textW, 1000), Qt::TextWordWrap, text_);
    return QRectF(bubbleLeft + kTextLeft, kTextTop + 4, textW, bounds.height());
}

// Takes the taller of the face, with 2 px above and below it (74), and the bubble. A text 60 high
// ends at 76, so the row needs 76 + 12 + 4 = 92. The final 4 px also absorb the fraction that
// int() cuts off.
int MascotSpeechRow::heightForWidth(int w) const {
    return int(std::max(kFace + 4, bubbleTextRect(w).bottom() + kTextTop + 4));
}

QSize MascotSpeechRow::sizeHint() const {
    // The 400 is a nominal width at which a height can be worked out; the height for the real
    // width comes from heightForWidth().
    return QSize(400, heightForWidth(400));
}

void MascotSpeechRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCoachMascot(p, QRectF(0, 2, kFace, kFace), flow_->coachId());
    const QRectF text = bubbleTextRect(width());
    // Grows the text rectangle by the same paddings that bubbleTextRect() left free, which puts
    // the bubble's top at y = 4.
    const QRectF bubble(text.left() - kTextLeft, text.top() - kTextTop,
                        text.width() + 2 * kTextLeft, text.height() + 2 * kTextTop);
    QPainterPath path;
    const double r = 14;
    // The path starts in a square top left corner, where the tail attaches. The other three
    // corners are rounded with the corner point as the control point, and closing the path adds
    // the left edge.
    path.moveTo(bubble.topLeft());
    path.lineTo(bubble.right() - r, bubble.top());
    path.quadTo(bubble.topRight(), QPointF(bubble.right(), bubble.top() + r));
    path.lineTo(bubble.right(), bubble.bottom() - r);
    path.quadTo(bubble.bottomRight(), QPointF(bubble.right() - r, bubble.bottom()));
    path.lineTo(bubble.left() + r, bubble.bottom());
    path.quadTo(bubble.bottomLeft(), QPointF(bubble.left(), bubble.bottom() - r));
    path.closeSubpath();
    p.setPen(QPen(faintBorder(), 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
    // The tail: 8 x 10, its left edge 20 to the left of the text, level with its top.
    p.save();
    // With the text at x = 98 the tail covers 78 to 86 and the bubble begins at 84, so the two
    // overlap by 2 px. It is painted after the bubble so that it lies over the border there.
    p.translate(text.left() - 20, text.top());
    BubbleTailPainter::paint(p, QSizeF(8, 10));
    p.restore();
    p.setPen(inkColor());
    p.setFont(bodyFont(14, QFont::Bold));
    p.drawText(text, Qt::TextWordWrap, text_);
}

// ---- Coach ----

CoachStep::CoachStep(OnboardingFlow* flow, QWidget* parent) : QWidget(parent), flow_(flow) {}

// Splits the width into two equal cards with 24 px margins and a 12 px gap. A 360 px wide view
// gives cards of 150 px at x = 24 and x = 186. Painting and hit testing both go through here, so a
// change moves them together.
QRectF CoachStep::coachCardRect(int index) const {
    const double w = (width() - 48 - 12) / 2.0;
    return QRectF(24 + index * (w + 12), 84, w, 190);
}

// Starts 16 px below the cards, which end at 274, and keeps 10 px free at the bottom until it
// reaches its full 250. A view 500 high gets a panel of 200; under 300 the height turns negative,
// which paintEvent() catches with its minimum.
QRectF CoachStep::xpPanelRect() const {
    return QRectF(24, 290, width() - 48, std::min(250.0, height() - 300.0));
}

void CoachStep::mouseReleaseEvent(QMouseEvent* e) {
    for (int i = 0; i < 2; ++i) {
        // Tests the full card rectangle, although an unselected card is painted at 93 percent of
        // it, so the thin rim around the drawn card reacts too. The cards don't overlap, so the
        // first hit settles it.
        if (coachCardRect(i).contains(e->position())) {
            fireAndForget(flow_->selectCoach(coaches()[size_t(i)].id), "Onboarding");
            return;
        }
    }
}

void CoachStep::paintEvent(QPaintEvent*) {
    // The state is read afresh on each paint, so the view has nothing of its own to keep in step
    // with the flow.
    const auto& s = flow_->state();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Speech panel.
    const QRectF speech(24, 20, width() - 48, 52);
    p.setPen(QPen(faintBorder(), 1));
    p.setBrush(QColor(0xFFFBF0));
    p.drawRoundedRect(speech, 12, 12);
    p.setPen(accent());
    p.setFont(bodyFont(18, QFont::Bold));
    p.drawText(QRectF(speech.left() + 10, speech.top(), 28, speech.height()), Qt::AlignCenter,
               QStringLiteral("💬"));
    QFont italic = bodyFont(13);
    italic.setItalic(true);
    p.setFont(italic);
    p.setPen(inkColor(200));
    p.drawText(speech.adjusted(44, 4, -10, -4), Qt::AlignVCenter | Qt::TextWordWrap, s.coachSpeech);

    const QString selected = flow_->coachId();
    // OutElastic overshoots 1 before it settles, which makes the chosen card bounce: at a spring
    // of 1.2 its scale is 0.93 + 0.084 = 1.014, and it comes to rest at exactly 1.
    const double spring =
        QEasingCurve(QEasingCurve::OutElastic).valueForProgress(flow_->coachAnimCtrl().value());
    for (int i = 0; i < 2; ++i) {
        const auto& coach = coaches()[size_t(i)];
        const bool isSelected = coach.id == selected;
        const QRectF r = coachCardRect(i);
        const double scale = isSelected ? 0.93 + 0.07 * spring : 0.93;
        p.save();
        // Moving the centre to the origin, scaling and moving back makes the card grow about its
        // own middle. Everything up to restore() is drawn in this frame, so face, tick and text
        // scale with it.
        p.translate(r.center());
        p.scale(scale, scale);
        p.translate(-r.center());
        p.setPen(isSelected ? QPen(accent(), 2) : QPen(faintBorder(), 1.2));
        p.setBrush(isSelected ? QColor(0xFDF3DC) : card());
        p.drawRoundedRect(r, 16, 16);
        // The face ends 84 px below the card's top, and the texts hang from that edge: name at 88,
        // tagline at 110, description from 128 to 186 of the card's 190.
        const QRectF face(r.center().x() - 36, r.top() + 12, 72, 72);
        paintCoachMascot(p, face, coach.id);
        if (isSelected) {
            // The badge sits over the face's upper right, and the tick's points are offsets from
            // its centre, so moving this point moves both.
            const QPointF b(face.right() - 4, face.top() + 6);
            p.setPen(Qt::NoPen);
            p.setBrush(accent());
            p.drawEllipse(b, 10, 10);
            QPainterPath tick(b + QPointF(-5, 0));
            tick.lineTo(b + QPointF(-1, 4));
            tick.lineTo(b + QPointF(5, -4));
            p.setPen(QPen(inkColor(), 2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
        p.setPen(inkColor());
        p.setFont(titleFont(16));
        p.drawText(QRectF(r.left(), face.bottom() + 4, r.width(), 22), Qt::AlignCenter, coach.name);
        QFont tag = bodyFont(10, QFont::Bold);
        tag.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        p.setFont(tag);
        // The tagline colour follows the position in coaches(), not the coach's id, so reordering
        // that list swaps the colours.
        p.setPen(i == 0 ? orange() : QColor(0xC89B2E));
        p.drawText(QRectF(r.left(), face.bottom() + 26, r.width(), 16), Qt::AlignCenter,
                   coach.tagline.toUpper());
        p.setFont(bodyFont(11));
        p.setPen(inkColor(160));
        p.drawText(QRectF(r.left() + 10, face.bottom() + 44, r.width() - 20,
                          r.bottom() - face.bottom() - 48),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, coach.description);
        p.restore();
    }

    // XP panel.
    const QRectF panel = xpPanelRect();
    // A view lower than 360 px leaves less than 60 for the panel, too little for its contents, so
    // it is left out entirely.
    if (panel.height() < 60) return;
    // One animation value drives the counter text, the bar's fill and the floating chip, which
    // keeps the three in step. At 0.5 the bar is half full.
    const double v = flow_->xpCtrl().value();
    p.setPen(QPen(faintBorder(), 1));
    p.setBrush(card());
    p.drawRoundedRect(panel, 14, 14);
    p.setPen(inkColor());
    p.setFont(titleFont(14));
    p.drawText(QRectF(panel.left() + 16, panel.top() + 10, panel.width() - 32, 22),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Practice Modes & Gamification"));
    const QRectF counterRow(panel.left() + 16, panel.top() + 44, panel.width() - 32, 20);
    p.setFont(bodyFont(12));
    p.setPen(inkColor(170));
    p.drawText(counterRow, Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("XP Goal this Session"));
    p.setFont(monoFont(12));
    p.setPen(inkColor());
    p.drawText(counterRow, Qt::AlignRight | Qt::AlignVCenter,
               QString::number(xpCounter(v)) + QStringLiteral(" / 50 XP"));
    const QRectF bar(counterRow.left(), counterRow.bottom() + 8, counterRow.width(), 8);
    p.setPen(Qt::NoPen);
    p.setBrush(inkColor(20));
    p.drawRoundedRect(bar, 4, 4);
    p.setBrush(accent());
    p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * v, bar.height()), 4, 4);
    // The chip is drawn only while xpChip() yields one for this value. Its raise lifts it from the
    // counter row, and its right edge stays 10 px inside the row.
    if (const auto chip = xpChip(v)) {
        p.setOpacity(chip->opacity);
        const QRectF c(counterRow.right() - 10 - 56, counterRow.top() - chip->raise, 56, 20);
        p.setBrush(accent());
        p.drawRoundedRect(c, 10, 10);
        p.setPen(inkColor());
        p.setFont(monoFont(11));
        p.drawText(c, Qt::AlignCenter, QStringLiteral("+15 XP"));
        // The opacity has to go back to 1 here, otherwise the divider and badges below would fade
        // along with the chip.
        p.setOpacity(1);
    }
    const double dividerY = bar.bottom() + 16;
    p.setPen(QPen(faintBorder(), 1));
    p.drawLine(QPointF(panel.left() + 16, dividerY), QPointF(panel.right() - 16, dividerY));
    const struct {
        const char* icon;
        const char* title;
        const char* line;
    } badges[] = {{"🔥", "Daily Streak", "Practice daily"}, {"🏆", "Leaderboard", "Compete weekly"}};
    // A panel 312 wide has 280 inside its paddings, so each badge gets 140: the icon takes the
    // first 28 px and the texts start at 34.
    const double half = (panel.width() - 32) / 2;
    for (int i = 0; i < 2; ++i) {
        const QRectF b(panel.left() + 16 + i * half, dividerY + 10, half, 40);
        p.setPen(orange());
        p.setFont(bodyFont(18));
        p.drawText(QRectF(b.left(), b.top(), 28, b.height()), Qt::AlignCenter,
                   QString::fromUtf8(badges[i].icon));
        p.setPen(inkColor());
        p.setFont(bodyFont(12, QFont::Bold));
        p.drawText(QRectF(b.left() + 34, b.top(), b.width() - 34, 20),
                   Qt::AlignLeft | Qt::AlignBottom, QString::fromUtf8(badges[i].title));
        p.setPen(inkColor(150));
        p.setFont(bodyFont(11));
        p.drawText(QRectF(b.left() + 34, b.top() + 20, b.width() - 34, 18),
                   Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(badges[i].line));
    }
}

// ---- Goal, stake, blocker ----

ListStep::ListStep(OnboardingFlow* flow, Kind kind, QWidget* parent)
    : QWidget(parent), flow_(flow), kind_(kind) {
    // Builds the widgets for one kind and leaves the pointers of the other kinds null, so
    // refresh() must branch on the same kind before it touches them.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // The body follows the viewport's width, so cards fill the column and the speech text rewraps
    // when the view is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The child selectors reach the scroll area's body but not the cards one level deeper. Without
    // this the body would fill itself with the palette's background, as QScrollArea turns that on
    // for the widget it is given.
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // This hides the bar only; the list can still be scrolled with the wheel.
    if (kind == Kind::goal) scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);

    const QString speech =
        kind == Kind::goal ? QStringLiteral("What's your daily learning goal?")
        : kind == Kind::stake
            ? QStringLiteral(
                  "Want to make it stick? Back your goal with a coin stake to stay motivated!")
            : QStringLiteral(
                  "Lock distracting apps during practice to boost your focus by up to "
                  "85%! (Completely optional)");
    column->addWidget(new MascotSpeechRow(flow, speech, body));

    // Adds a card to the column and to cards_ in one go. Callers loop over a catalog list, so
    // cards_[i] belongs to entry i of that list, and refresh() depends on this order. The card is
    // returned for extra settings.
    auto addCard = [&](const QString& title, const QString& trailing, std::function<void()> onTap,
                       ChoiceCard::Trailing mark = ChoiceCard::Trailing::text,
                       const QString& icon = {}) {
        auto* c = new ChoiceCard(body);
        c->setStyle(ChoiceCard::Style::ink, mark);
        c->setContent(icon, title, {}, trailing);
        c->setFixedHeight(54);
        c->setOnTap(std::move(onTap));
        column->addWidget(c);
        cards_.push_back(c);
        return c;
    };

    if (kind == Kind::goal) {
        for (const auto& g : goals()) {
            // The id is copied because the callback outlives the loop's reference.
            const QString id = g.id;
            addCard(g.cardText, g.label, [this, id] {
                // A tap only informs the flow. The card doesn't mark itself; its look changes when
                // refresh() copies the new state.
                flow_->selectGoal(id);
            })->setShadowWhenSelected(true);
        }
    } else if (kind == Kind::stake) {
        for (const auto& st : stakes()) {
            const QString id = st.id;
            // The trailing text stays empty here because the amount depends on the coins staked;
            // refresh() fills it in.
            addCard(st.title, {}, [this, id] { flow_->selectStake(id); });
        }
        customRow_ = new QWidget(body);
        auto* row = new QHBoxLayout(customRow_);
        row->setContentsMargins(4, 0, 4, 0);
        row->addWidget(
            label(QStringLiteral("Adjust custom stake:"), bodyFont(13, QFont::Bold), customRow_));
        row->addStretch(1);
        auto* minus = new QPushButton(QStringLiteral("−"), customRow_);
        auto* plus = new QPushButton(QStringLiteral("+"), customRow_);
        for (auto* b : {minus, plus}) {
            // The style's radius of 18 is half of this size and makes the button a circle, so the
            // two must change together.
            b->setFixedSize(36, 36);
            b->setFont(bodyFont(18, QFont::Bold));
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(QStringLiteral(
                "QPushButton { background: #F3C969; border: none; border-radius: 18px; color: "
                "#060D18; } QPushButton:disabled { background: #EDE6D8; color: #A9A59C; }"));
        }
        // Passing this as context ends the connection when the step is destroyed, so the lambda
        // can't run with a dangling pointer.
        connect(minus, &QPushButton::clicked, this, [this] { flow_->stakeMinus(); });
        connect(plus, &QPushButton::clicked, this, [this] { flow_->stakePlus(); });
        auto* amount = label({}, monoFont(14), customRow_);
        // The minimum width keeps the minus and plus buttons from shifting while shorter amounts
        // change their digits.
        amount->setMinimumWidth(70);
        amount->setAlignment(Qt::AlignCenter);
        row->addWidget(minus);
        row->addWidget(amount);
        row->addWidget(plus);
        minus_ = minus;
        plus_ = plus;
        amount_ = amount;
        column->addWidget(customRow_);
        auto* note =
            label(QStringLiteral(
                      "ⓘ  🎁 You start with a free gift of 100 coins! Met goals unlock your coins. "
                      "Missed goals forfeit them."),
                  bodyFont(12), body, inkColor(170));
        column->addWidget(note);
    } else {
        // The switch is kept out of cards_, so that cards_[0] still matches the first entry of
        // blockableApps().
        blockerSwitch_ = new ChoiceCard(body);
        blockerSwitch_->setStyle(ChoiceCard::Style::ink, ChoiceCard::Trailing::toggle);
        blockerSwitch_->setContent({}, QStringLiteral("🚫 Enable Focus Blocker"),
                                   QStringLiteral("Highly recommended for consistency"), {});
        blockerSwitch_->setFixedHeight(64);
        blockerSwitch_->setOnTap(
            [this] { flow_->setBlockerEnabled(!flow_->state().blockerEnabled); });
        column->addWidget(blockerSwitch_);
        heading_ = label(QStringLiteral("Select apps to temporarily restrict:"),
                         bodyFont(13, QFont::Bold), body);
        column->addWidget(heading_);
        for (const auto& app : blockableApps()) {
            const QString id = app.identifier;
            addCard(
                app.name, {}, [this, id] { flow_->toggleBlockedApp(id); },
                ChoiceCard::Trailing::check, app.icon);
        }
    }
    // The stretch takes up spare height, which keeps the cards packed at the top.
    column->addStretch(1);
    // Has to come last, as it uses the cards and the rows created above.
    refresh();
}

// Copies the flow's state into the existing widgets and creates none. The catalog lists are
// indexed by card position without a check, so they must keep the length and order they had in the
// constructor.
void ListStep::refresh() {
    const auto& s = flow_->state();
    if (kind_ == Kind::goal) {
        for (size_t i = 0; i < cards_.size(); ++i)
            cards_[i]->setSelected(goals()[i].id == s.goalId);
    } else if (kind_ == Kind::stake) {
        for (size_t i = 0; i < cards_.size(); ++i) {
            const auto& st = stakes()[i];
            // setContent() takes all four texts at once, so the title is passed again although
            // only the amount can change.
            cards_[i]->setContent({}, st.title, {}, stakeAmountText(st, s.stakedCoins));
            cards_[i]->setSelected(st.id == s.stakeId);
        }
        // The adjusting row belongs to the stake with this exact id; for any other choice it is
        // hidden.
        const bool custom = s.stakeId == QLatin1String("custom");
        customRow_->setVisible(custom);
        minus_->setEnabled(stakeMinusEnabled(s.stakedCoins));
        plus_->setEnabled(stakePlusEnabled(s.stakedCoins));
        // The member is declared as a plain QWidget, and the cast holds because the constructor
        // stored a QLabel in it.
        static_cast<QLabel*>(amount_)->setText(coinsText(s.stakedCoins));
    } else {
        blockerSwitch_->setSelected(s.blockerEnabled);
        heading_->setVisible(s.blockerEnabled);
        for (size_t i = 0; i < cards_.size(); ++i) {
            cards_[i]->setVisible(s.blockerEnabled);
            // The mark is set even on hidden cards, so they show the right state as soon as they
            // reappear.
            cards_[i]->setSelected(s.blockedApps.contains(blockableApps()[i].identifier));
        }
    }
}

// ---- Ready ----

ReadyStep::ReadyStep(ReadyDetails details, QWidget* parent)
    : QWidget(parent), details_(std::move(details)) {}

void ReadyStep::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(24, 24, -24, -24);
    // The card is always 220 high and centred in the box; the view must be at least 268 high for
    // it to keep the 24 px margins.
    const QRectF c(box.left(), box.center().y() - 110, box.width(), 220);
    p.setPen(QPen(faintBorder(), 1));
    p.setBrush(card());
    p.drawRoundedRect(c, 16, 16);
    // Thumbnail page.
    const QRectF thumb(c.left() + 20, c.top() + 20, 74, 96);
    p.setPen(QPen(beige(), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(thumb, 6, 6);
    p.setPen(QPen(inkColor(30), 1));
    for (int i = 0; i < 4; ++i) {
        // The lines lie 20, 34, 48 and 62 px below the page's top, and the play disc spans 63 to
        // 89, so it sits just under the last one.
        const double y = thumb.top() + 20 + i * 14;
        p.drawLine(QPointF(thumb.left() + 10, y), QPointF(thumb.right() - 10, y));
    }
    const QPointF badge(thumb.center().x(), thumb.bottom() - 20);
    p.setPen(Qt::NoPen);
    p.setBrush(inkColor());
    p.drawEllipse(badge, 13, 13);
    // The triangle reaches 4 px left and 6 px right of the centre. That puts its centroid within a
    // pixel of the disc's middle, so it looks centred.
    QPainterPath tri(badge + QPointF(-4, -6));
    tri.lineTo(badge + QPointF(6, 0));
    tri.lineTo(badge + QPointF(-4, 6));
    tri.closeSubpath();
    p.setBrush(accent());
    p.drawPath(tri);
    p.setPen(inkColor());
    p.setFont(titleFont(19));
    p.drawText(QRectF(thumb.right() + 16, thumb.top() + 16, c.right() - thumb.right() - 32, 28),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Happy Birthday (Jazz)"));
    p.setPen(inkColor(150));
    p.setFont(bodyFont(13));
    p.drawText(QRectF(thumb.right() + 16, thumb.top() + 46, c.right() - thumb.right() - 32, 20),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Traditional"));
    p.setPen(QPen(faintBorder(), 1));
    // The divider lies 134 px below the card's top, and the details row fills 148 to 188 of the
    // card's 220.
    const double dy = thumb.bottom() + 18;
    p.drawLine(QPointF(c.left() + 20, dy), QPointF(c.right() - 20, dy));
    const struct {
        const char* icon;
        QString text;
    } details[] = {{"▥", details_.instrument}, {"◔", details_.tempo}, {"♪", details_.key}};
    // In a card 340 wide each detail gets 100 px, of which 24 go to the icon and 76 to the text.
    const double third = (c.width() - 40) / 3;
    for (int i = 0; i < 3; ++i) {
        const QRectF d(c.left() + 20 + i * third, dy + 14, third, 40);
        p.setPen(accent());
        p.setFont(bodyFont(14, QFont::Bold));
        p.drawText(QRectF(d.left(), d.top(), 20, d.height()), Qt::AlignCenter,
                   QString::fromUtf8(details[i].icon));
        p.setPen(inkColor(200));
        p.setFont(monoFont(11));
        // The text is shortened to the width of the rectangle it is drawn in. The font must be set
        // beforehand, since fontMetrics() measures with the painter's current one.
        p.drawText(
            QRectF(d.left() + 24, d.top(), d.width() - 24, d.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            p.fontMetrics().elidedText(details[i].text, Qt::ElideRight, int(d.width() - 24)));
    }
}

}  // namespace md::onboarding
