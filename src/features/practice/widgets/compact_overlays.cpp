/*
 * Builds and paints the translucent overlays of the compact layout. Each widget creates its child
 * controls once, and refresh() then derives texts, colours and visibility from the training state,
 * mostly through shared text helpers. Clicks travel the other way, through the SessionActions
 * callbacks held by the top strip. Each paintEvent draws only the backdrop, since the child labels
 * and buttons paint themselves on top. The pill and the card also hide and resize themselves on
 * refresh, so whoever positions them should do so afterwards.
 */
#include "features/practice/widgets/compact_overlays.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/display_text.h"
#include "features/practice/data/session_texts.h"
#include "shared/widgets/outside_text.h"

namespace md {

using namespace practice_colors;

namespace {
// Writes the colour as #AARRGGBB with alpha first, so translucency survives in the style sheet:
// red FF4D4D at alpha 33 becomes #33ff4d4d.
QString css(const QColor& c) {
    return c.name(QColor::HexArgb);
}
}  // namespace

CompactTopStrip::CompactTopStrip(SessionActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("CompactTopStrip"));
    setFixedHeight(44);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(6);
    close_ = new QPushButton(QStringLiteral("✕"), this);
    close_->setObjectName(QStringLiteral("Close"));
    close_->setFixedSize(32, 32);
    close_->setStyleSheet(QStringLiteral(
        "QPushButton{color:white;background:transparent;border:none;font-size:18px;}"));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusLine"));
    instruction_ = new QLabel(this);
    instruction_->setObjectName(QStringLiteral("CompactInstruction"));
    instruction_->setStyleSheet(QStringLiteral("color:white;font-size:12px;font-weight:700;"));
    texts->addWidget(status_);
    texts->addWidget(instruction_);
    retries_ = new QLabel(this);
    retries_->setObjectName(QStringLiteral("RetriesPill"));
    retries_->setStyleSheet(
        QStringLiteral("color:%1;background:%2;border-radius:9px;padding:1px 7px;font-size:11px;")
            .arg(css(red), css(QColor(0xFF, 0x4D, 0x4D, 0x33))));
    slower_ = makeCompactButton(QStringLiteral("🐢"), QStringLiteral("Slower"), this);
    replay_ = makeCompactButton(QStringLiteral("↻"), QStringLiteral("Replay"), this);
    skip_ = makeCompactButton(QStringLiteral("⏭"), QStringLiteral("Skip"), this);
    voice_ = makeCompactButton(QStringLiteral("🗣"), QStringLiteral("Mute coach"), this);
    options_ = makeCompactButton(QStringLiteral("⚙"), QStringLiteral("Practice options"), this);
    row->addWidget(close_);
    row->addLayout(texts, 1);
    row->addWidget(retries_);
    for (QPushButton* b : {slower_, replay_, skip_, voice_, options_}) row->addWidget(b);
    // Builds a click handler from a pointer to one SessionActions member. The handler looks the
    // callback up in actions_ when clicked, and a callback that was not set makes the button do
    // nothing.
    auto call = [this](std::function<void()> SessionActions::*member) {
        return [this, member] {
            if (actions_.*member) (actions_.*member)();
        };
    };
    connect(close_, &QPushButton::clicked, this, call(&SessionActions::close));
    connect(slower_, &QPushButton::clicked, this, call(&SessionActions::slower));
    connect(replay_, &QPushButton::clicked, this, call(&SessionActions::replay));
    connect(skip_, &QPushButton::clicked, this, call(&SessionActions::skip));
    connect(voice_, &QPushButton::clicked, this, call(&SessionActions::toggleVoice));
    connect(options_, &QPushButton::clicked, this, call(&SessionActions::options));
}

void CompactTopStrip::refresh(const TrainingState& s) {
    const QString status = statusLine(s);
    // An empty status hides its label, so the layout gives the room to the instruction.
    status_->setVisible(!status.isEmpty());
    status_->setText(status);
    status_->setStyleSheet(
        QStringLiteral("color:%1;font-size:13px;font-weight:800;").arg(css(statusColor(s))));
    const QString text = compactInstruction(s);
    // Plain text makes any markup in the instruction appear literally instead of being rendered.
    instruction_->setTextFormat(Qt::PlainText);
    // The text is cut to the label's present width, but never to less than 80 pixels, so a label
    // that is still very narrow does not reduce it to an ellipsis. The tooltip is built from the
    // uncut text.
    instruction_->setText(instruction_->fontMetrics().elidedText(
        displayText(text), Qt::ElideRight, std::max(80, instruction_->width())));
    instruction_->setToolTip(plainToolTip(text));
    // A negative count means there is no retry limit to show; zero still appears, as "♥ 0".
    retries_->setVisible(s.retriesLeft >= 0);
    retries_->setText(QStringLiteral("♥ ") + QString::number(s.retriesLeft));
    setCompactActive(slower_, s.demoSlow);
    setCompactActive(voice_, !s.voiceMuted);
    voice_->setText(s.voiceMuted ? QStringLiteral("🔇") : QStringLiteral("🗣"));
    voice_->setToolTip(s.voiceMuted ? QStringLiteral("Unmute coach")
                                    : QStringLiteral("Mute coach"));
}

void CompactTopStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0, 0, 0, 166));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(rect(), g);
}

StepPill::StepPill(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StepPill"));
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(12, 6, 12, 6);
    strip_ = new StepStrip(this);
    l->addWidget(strip_);
}

// The strip must be refreshed first, because adjustSize() takes the pill's new size from the
// strip's size hint.
void StepPill::refresh(const TrainingState& s) {
    strip_->refresh(s.stepStatuses);
    setVisible(!s.stepStatuses.empty());
    adjustSize();
}

void StepPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres the one pixel border on whole pixels, so it is neither blurred
    // nor cut off at the edge. A radius of half the height makes the ends round. No brush is set,
    // so drawPath adds only the outline.
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0,
                        height() / 2.0);
    p.fillPath(pill, QColor(0x06, 0x0D, 0x18, 217));
    p.setPen(border);
    p.drawPath(pill);
}

FeedbackCard::FeedbackCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FeedbackCard"));
    setMaximumSize(300, 110);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 10, 14, 10);
    title_ = new QLabel(this);
    title_->setAlignment(Qt::AlignCenter);
    stars_ = new StarsRow(20, false, this);
    detail_ = new QLabel(this);
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setStyleSheet(QStringLiteral("color:white;font-size:12px;"));
    col->addWidget(title_);
    col->addWidget(stars_, 0, Qt::AlignHCenter);
    col->addWidget(detail_);
}

// With nothing to show the card hides and returns early, leaving its old texts in place; they are
// replaced before it is shown with new content.
void FeedbackCard::refresh(const TrainingState& s) {
    const auto look = feedbackCard(s);
    setVisible(look.has_value());
    if (!look) return;
    title_->setText(look->title);
    title_->setStyleSheet(
        QStringLiteral("color:%1;font-size:16px;font-weight:800;").arg(css(look->color)));
    stars_->setVisible(look->showsResult);
    if (look->showsResult) {
        // lastResult is read without a check, so feedbackCard() may set showsResult only when the
        // state holds a result.
        stars_->set(s.lastResult->stars);
        detail_->setText(resultXpLine(*s.lastResult));
    } else {
        detail_->setText(look->retriesLine);
    }
    // Hiding an empty line removes its gap from the layout, and adjustSize() then shrinks the card
    // to match.
    detail_->setVisible(!detail_->text().isEmpty());
    adjustSize();
}

void FeedbackCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(card, QColor(0x0A, 0x14, 0x22, 242));
    p.setPen(border);
    p.drawPath(card);
}

}  // namespace md
