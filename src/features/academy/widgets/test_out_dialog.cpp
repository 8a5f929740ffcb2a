/*
 * Builds the card that asks whether to skip the rest of a section and shows it in a dismissible,
 * animated ModalOverlay. The two buttons run the caller's callbacks and close the overlay, with
 * true for the test and an invalid value for cancelling. The small disc widget draws the card's
 * two round icons itself.
 */
#include "features/academy/widgets/test_out_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_fonts.h"
#include "features/academy/widgets/academy_text.h"
#include "features/academy/widgets/modal_overlay.h"
#include "features/training/widgets/elided_label.h"
#include "shared/widgets/icons.h"

namespace md {

namespace {

// Draws a filled circle with a glyph on it. Only Icon::musicNote goes through paintIcon(); any
// other icon value, including the Icon::play used for the large disc, gets the rising line.
class IconDisc : public QWidget {
public:
    IconDisc(Icon icon, QColor fill, QColor glyph, int size, QWidget* parent)
        : QWidget(parent), icon_(icon), fill_(fill), glyph_(glyph) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill_);
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
        if (icon_ == Icon::musicNote) {
            paintIcon(p, icon_,
                      QRectF(rect()).adjusted(width() * 0.22, width() * 0.22, -width() * 0.22,
                                              -width() * 0.22),
                      glyph_);
            return;
        }
        // An insights glyph: a rising line through four points.
        const double w = width();
        // The points are fractions of the width, so the line scales with the disc. At 64 px it
        // runs from (15.36, 42.24) to (48.64, 21.76); y grows downwards, so the smaller y is the
        // higher end.
        const QPointF pts[] = {
            {w * 0.24, w * 0.66}, {w * 0.42, w * 0.46}, {w * 0.58, w * 0.58}, {w * 0.76, w * 0.34}};
        p.setPen(QPen(glyph_, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(pts, 4);
        // With the 3 px pen still set, each dot would be drawn wider than its 3.2 px radius.
        p.setPen(Qt::NoPen);
        p.setBrush(glyph_);
        for (const QPointF& pt : pts) p.drawEllipse(pt, 3.2, 3.2);
    }

private:
    Icon icon_;
    QColor fill_;
    QColor glyph_;
};

}  // namespace

QString testOutTitle(int section) {
    return QStringLiteral("Test Out of Section %1?").arg(section);
}

// Returns the overlay already on screen, so a caller can await its result(). It deletes itself
// after closing, so a pointer kept for longer needs a guard such as QPointer. Only the title is
// read from the node.
ModalOverlay* showTestOutDialog(QWidget* context, int section, const AcademyNode& node,
                                TestOutDialogActions actions) {
    ModalOverlayOptions options;
    options.barrier = QColor(0, 0, 0, 140);
    // A tap on the barrier closes the overlay without running any of the callbacks; only
    // finished() tells the caller about it.
    options.dismissible = true;
    options.transitionMs = 250;
    options.scaleFrom = 0.85;
    options.barrierLabel = QStringLiteral("TestOut");
    auto* overlay = new ModalOverlay(context, options);

    auto* card = new QWidget(overlay);
    card->setObjectName(QStringLiteral("TestOutCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#TestOutCard { background: #FBF8F1; border-radius: 24px; }"));
    card->setFixedWidth(330);
    auto* lay = new QVBoxLayout(card);
    lay->setContentsMargins(22, 24, 22, 20);
    lay->setSpacing(10);
    lay->addWidget(
        new IconDisc(Icon::play, QColor(0xF3, 0xC9, 0x69), QColor(0x06, 0x0D, 0x18), 64, card), 0,
        Qt::AlignHCenter);
    auto* title =
        academyText(testOutTitle(section), AppFonts::font(AppFonts::display, 21, QFont::Bold),
                    QStringLiteral("#060D18"), card);
    title->setObjectName(QStringLiteral("TestOutTitle"));
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);
    auto* text =
        academyText(QStringLiteral("Skip the remaining lessons in Section %1 and unlock the next "
                                   "section immediately.")
                        .arg(section),
                    AppFonts::font(AppFonts::body, 13), QStringLiteral("#5C6470"), card);
    text->setAlignment(Qt::AlignCenter);
    lay->addWidget(text);

    auto* piece = new QWidget(card);
    piece->setObjectName(QStringLiteral("AppliedPiece"));
    piece->setAttribute(Qt::WA_StyledBackground);
    piece->setStyleSheet(QStringLiteral(
        "#AppliedPiece { background: #F3EFE6; border: 1px solid #DDD3BA; border-radius: 14px; }"));
    auto* row = new QHBoxLayout(piece);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(new IconDisc(Icon::musicNote, QColor(0x5E, 0xEA, 0xD4, 60),
                                QColor(0x0F, 0x9E, 0x8A), 36, piece));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(academyText(QStringLiteral("APPLIED PIECE"),
                                 AppFonts::font(AppFonts::mono, 10, QFont::Bold),
                                 QStringLiteral("#8B8F96"), piece));
    auto* name = new ElidedLabel(node.title, piece);
    name->setObjectName(QStringLiteral("AppliedPieceTitle"));
    name->setFont(AppFonts::font(AppFonts::body, 14, QFont::Bold));
    name->setStyleSheet(QStringLiteral("color: #060D18; background: transparent;"));
    texts->addWidget(name);
    row->addLayout(texts, 1);
    lay->addWidget(piece);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), card);
    cancel->setObjectName(QStringLiteral("TestOutCancel"));
    auto* go = new QPushButton(QStringLiteral("Test Out"), card);
    go->setObjectName(QStringLiteral("TestOutGo"));
    for (QPushButton* b : {cancel, go}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(AppFonts::font(AppFonts::body, 14, QFont::Bold));
        b->setMinimumHeight(44);
    }
    cancel->setStyleSheet(QStringLiteral(
        "QPushButton { color: #0A1422; background: #ECE6D8; border: none; border-radius: 12px; }"));
    go->setStyleSheet(QStringLiteral(
        "QPushButton { color: #060D18; background: #F3C969; border: none; border-radius: 12px; }"));
    buttons->addWidget(cancel, 1);
    buttons->addWidget(go, 1);
    lay->addLayout(buttons);

    // The lambda holds its own copy of the actions, since the parameter is gone by the time of a
    // click. With the overlay as context object, the connection ends when the overlay does.
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay, actions] {
        if (actions.onCancel) actions.onCancel();
        overlay->close({});
    });
    // The order is part of the contract: onTestOut runs while the dialog is still up, close(true)
    // hides it and emits finished(), and afterTestOut runs last. Each callback may be left empty.
    QObject::connect(go, &QPushButton::clicked, overlay, [overlay, actions] {
        if (actions.onTestOut) actions.onTestOut();
        overlay->close(true);
        if (actions.afterTestOut) actions.afterTestOut();
    });
    // Must come after the card is fully built, because the overlay measures it and takes the
    // picture for the 250 ms transition here.
    overlay->setCard(card);
    return overlay;
}

}  // namespace md
