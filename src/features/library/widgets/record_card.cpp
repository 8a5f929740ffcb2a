/*
 * Shows one library record as a fixed 164 x 236 card and turns input into signals. Left press and
 * release, the hold timer and heldLong_ together decide between tapped() and longPressed(); the
 * keyboard and the context menu event reach the same two signals. A wide card also gets an options
 * button, whose menu reports the chosen entry through menuChosen(). Painting reads the record
 * afresh each time and uses fixed coordinates that must match the button and the pill.
 */
#include "features/library/widgets/record_card.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "core/theme/app_colors.h"
#include "features/library/data/score_metadata.h"
#include "features/library/widgets/now_pill.h"
#include "shared/widgets/word_elide.h"

namespace md {

RecordCard::RecordCard(QVariantMap record, bool wide, QWidget* parent)
    : QWidget(parent), record_(std::move(record)) {
    setObjectName(QStringLiteral("RecordCard"));
    setFixedSize(164, 236);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by the Tab key and not by a click; key presses then reach keyPressEvent().
    setFocusPolicy(Qt::TabFocus);
    const QString thumb = record_.value(QStringLiteral("thumbnail")).toString();
    // Data that can't be decoded leaves the picture null, and paintEvent() then draws the staff as
    // it does for an empty thumbnail.
    if (!thumb.isEmpty()) picture_.loadFromData(QByteArray::fromBase64(thumb.toLatin1()));

    hold_.setSingleShot(true);
    hold_.setInterval(500);
    connect(&hold_, &QTimer::timeout, this, [this] {
        // Remembered so that the release ending this hold is not also reported as a tap.
        heldLong_ = true;
        Q_EMIT longPressed();
    });

    if (wide) {
        options_ = new QToolButton(this);
        options_->setObjectName(QStringLiteral("RecordOptions"));
        options_->setToolTip(QStringLiteral("Options"));
        options_->setText(QStringLiteral("⋮"));
        options_->setAutoRaise(true);
        // Lands at x = 136, y = 166, level with the title; paintEvent() shortens the title to make
        // room.
        options_->setGeometry(164 - 28, 236 - 70, 26, 24);
        connect(options_, &QToolButton::clicked, this, &RecordCard::openMenu);
    }
}

void RecordCard::setNow(bool now) {
    // Leaves an unchanged state alone, so a repeated true never stacks a second pill.
    if (now == isNow()) return;
    if (!now) {
        delete nowPill_;
        // isNow() reads this pointer, so it has to be cleared along with the delete.
        nowPill_ = nullptr;
        return;
    }
    nowPill_ = new NowPill(this);
    // The top-right corner of the picture.
    nowPill_->move(164 - 8 - 6 - nowPill_->width(), 8 + 6);
    // A child added to a parent that is already visible stays hidden until shown.
    nowPill_->show();
}

bool RecordCard::isNow() const { return nowPill_ != nullptr; }

QWidget* RecordCard::nowPill() const { return nowPill_; }

// Positions the menu by options_, so it can only run on a wide card, where the button exists.
void RecordCard::openMenu() {
    if (menu_) return;
    // Shown without a nested event loop: a rebuild of the library while it
    // is open deletes this card, and the menu with it.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("RecordMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The data string, not the visible label, is what menuChosen() carries, so a label can change
    // without affecting the receiver.
    menu->addAction(QStringLiteral("Rename"))->setData(QStringLiteral("rename"));
    menu->addAction(QStringLiteral("Export"))->setData(QStringLiteral("export"));
    // A menu's items take no style of their own: the red entry is a widget,
    // styled by its name; the menu still hovers, walks and triggers it.
    auto* del = new QWidgetAction(menu);
    del->setText(QStringLiteral("Delete"));
    del->setData(QStringLiteral("delete"));
    auto* entry = new QLabel(QStringLiteral("Delete"), menu);
    entry->setObjectName(QStringLiteral("RecordMenuDelete"));
    // Lets mouse events through to the menu, which does the hovering and triggering.
    entry->setAttribute(Qt::WA_TransparentForMouseEvents);
    entry->setStyleSheet(QStringLiteral(
        "QLabel#RecordMenuDelete { color: #FF4D4D; padding: 4px 24px; }"
        "QLabel#RecordMenuDelete[active=\"true\"] { background: palette(highlight); }"));
    del->setDefaultWidget(entry);
    menu->addAction(del);
    connect(menu, &QMenu::hovered, entry, [entry, del](QAction* at) {
        // Restyles only when the highlight really changes; before the first hover the unset
        // property reads as false.
        if (entry->property("active").toBool() == (at == del)) return;
        entry->setProperty("active", at == del);
        // A style sheet rule that depends on a property is not re-evaluated when the property
        // changes, so the style is taken off and applied again.
        entry->style()->unpolish(entry);
        entry->style()->polish(entry);
    });
    connect(menu, &QMenu::triggered, this,
            [this](QAction* chosen) { Q_EMIT menuChosen(chosen->data().toString()); });
    menu_ = menu;
    // Opens at the button's lower left corner and returns at once.
    menu->popup(options_->mapToGlobal(QPoint(0, options_->height())));
}

void RecordCard::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Each left press starts a fresh hold of 500 ms; a release before that stops the timer.
    heldLong_ = false;
    hold_.start();
}

void RecordCard::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    hold_.stop();
    // A tap needs both a short hold and a release inside the card.
    if (!heldLong_ && rect().contains(e->position().toPoint())) Q_EMIT tapped();
    heldLong_ = false;
}

void RecordCard::keyPressEvent(QKeyEvent* e) {
    const bool press =
        e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // The keypad's Enter carries the keypad modifier, so that one is ignored; with Ctrl, Shift or
    // another modifier the key goes to the base class.
    if (!press || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
    // A key held down is still consumed, but only its first press counts as a tap.
    if (!e->isAutoRepeat()) Q_EMIT tapped();
}

void RecordCard::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    // A right click or the menu key acts like a long press.
    Q_EMIT longPressed();
}

void RecordCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the one-pixel outline on pixel centres, leaving 163 x 235.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(r, 14, 14);
    p.fillPath(card, QColor::fromRgba(AppColors::paper));
    p.setPen(QPen(QColor::fromRgba(AppColors::sand), 1));
    p.drawPath(card);

    const QRectF pic(8, 8, r.width() - 16, 150);
    // Saved so that the picture's clip can be dropped before the text is drawn.
    p.save();
    QPainterPath picClip;
    picClip.addRoundedRect(pic, 10, 10);
    p.setClipPath(picClip);
    if (!picture_.isNull()) {
        p.drawPixmap(pic.toRect(), picture_);
    } else {
        // A drawn staff stands in for a missing picture.
        p.fillRect(pic, QColor::fromRgba(AppColors::cream));
        p.setPen(QPen(QColor::fromRgba(AppColors::slate), 1));
        for (int s = 0; s < 3; ++s)
            for (int l = 0; l < 5; ++l) {
                const double y = pic.top() + 26 + s * 42 + l * 5;
                p.drawLine(QPointF(pic.left() + 10, y), QPointF(pic.right() - 10, y));
            }
    }
    p.restore();

    const bool withMenu = options_ != nullptr;
    QFont title = font();
    title.setPixelSize(14);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor::fromRgba(AppColors::ink));
    // With the button this is 163 - 20 - 24 = 119, so the title ends at 129, short of the button
    // at 136; without it, 143.
    const int titleW = int(r.width() - 20 - (withMenu ? 24 : 0));
    p.drawText(QRectF(10, 164, titleW, 20), Qt::AlignLeft | Qt::AlignVCenter,
               elideAtWord(QFontMetrics(title), ScoreMetadata::displayTitle(record_), titleW));
    QFont small = font();
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(QColor::fromRgba(AppColors::slate));
    p.drawText(QRectF(10, 186, r.width() - 20, 18), Qt::AlignLeft | Qt::AlignVCenter, keyLine());
    QFont mono = small;
    mono.setFamily(QStringLiteral("monospace"));
    mono.setPixelSize(11);
    p.setFont(mono);
    p.drawText(QRectF(10, 206, r.width() - 20, 18), Qt::AlignLeft | Qt::AlignVCenter, factsLine());
}

// A long score's facts still being read show as nothing yet, not as guesses.
QString RecordCard::keyLine() const {
    if (!ScoreMetadata::factsReady(record_)) return {};
    return ScoreMetadata::keyOf(record_);
}

QString RecordCard::factsLine() const {
    // Waits for the same readiness as keyLine(), so both lines appear together.
    if (!ScoreMetadata::factsReady(record_)) return {};
    return QString::number(ScoreMetadata::measuresOf(record_)) + QStringLiteral(" bars · ") +
           ScoreMetadata::tempoTextOf(record_);
}

}  // namespace md
