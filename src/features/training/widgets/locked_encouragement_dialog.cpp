/*
 * Builds a frameless modal dialog that names the piece to finish first. The constructor lays out a
 * mascot beside a speech card, with one button below, and keeps the title so that messageText can
 * rebuild the same sentence later. That sentence exists in two forms, plain text from message()
 * and rich text in the label, which share kTail but build their subject separately, so a change of
 * wording has to be made in both.
 */
#include "features/training/widgets/locked_encouragement_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/display_text.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/practice/widgets/coach_mascot.h"
#include "features/training/widgets/card_painting.h"

namespace md {
namespace {
// Starts with a space because it is joined straight onto the closing quote or the word "song".
const QString kTail =
    QStringLiteral(" first to unlock this piece. Keep up the practice, you can do it! 🚀");

class SpeechCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintBeigeCard(p, rect(), 16, 0xFFFFFFFF);
    }
};
}  // namespace

// A title of Aria gives: Complete "Aria" first to unlock this piece, and so on. Without a title
// the generic words stand in, with no quotes. The title goes in as it is, unescaped, so the result
// is for plain-text use.
QString LockedEncouragementDialog::message(const std::optional<QString>& previousTitle) {
    const QString subject = previousTitle ? QLatin1Char('"') + *previousTitle + QLatin1Char('"')
                                          : QStringLiteral("the previous song");
    return QStringLiteral("Complete ") + subject + kTail;
}

LockedEncouragementDialog::LockedEncouragementDialog(std::optional<QString> previousTitle,
                                                     QString characterId, QWidget* parent)
    : QDialog(parent), previousTitle_(std::move(previousTitle)) {
    setObjectName(QStringLiteral("LockedEncouragementDialog"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // With no frame and a translucent window, the rounded card from paintEvent is the visible
    // shape and its corners show what lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setFixedWidth(kMaxWidth);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(22, 22, 22, 22 + kCardShadow);
    box->setSpacing(18);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new CoachMascot(std::move(characterId), 72, this), 0, Qt::AlignTop);
    auto* speech = new SpeechCard(this);
    auto* lines = new QVBoxLayout(speech);
    lines->setContentsMargins(14, 12, 14, 12 + kCardShadow);
    lines->setSpacing(4);
    auto* heading = new QLabel(QStringLiteral("LOCKED!"), speech);
    heading->setFont(AppFonts::font(AppFonts::display, 17, QFont::ExtraBold));
    heading->setStyleSheet(QStringLiteral("color: #060D18;"));
    lines->addWidget(heading);
    // Rich text only for the bold subject; the title from the server is escaped.
    const QString subject = previousTitle_ ? QStringLiteral("&quot;") +
                                                 displayText(*previousTitle_).toHtmlEscaped() +
                                                 QStringLiteral("&quot;")
                                           : QStringLiteral("the previous song");
    text_ = new QLabel(speech);
    // The format is fixed rather than detected from the content, since the text below carries its
    // own bold tag. That is why the title must be escaped: a title of A<B has to arrive as A&lt;B
    // or it would be read as markup.
    text_->setTextFormat(Qt::RichText);
    text_->setWordWrap(true);
    text_->setFont(AppFonts::font(AppFonts::body, 14));
    text_->setStyleSheet(QStringLiteral("color: #5C6470;"));
    text_->setText(QStringLiteral("Complete <b style=\"color:#060D18\">") + subject +
                   QStringLiteral("</b>") + kTail.toHtmlEscaped());
    lines->addWidget(text_);
    top->addWidget(speech, 1);
    box->addLayout(top);

    gotIt_ = new QPushButton(QStringLiteral("GOT IT!"), this);
    gotIt_->setCursor(Qt::PointingHandCursor);
    gotIt_->setFixedHeight(50);
    gotIt_->setFont(AppFonts::font(AppFonts::body, 16, QFont::ExtraBold));
    gotIt_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #F3C969; color: #060D18; border: none; border-radius: 16px;"
        " border-bottom: 4px solid #D4A532; }"
        "QPushButton:pressed { border-bottom-width: 1px; }"));
    // accept() closes the dialog with the Accepted result; Escape still rejects it, as in other
    // QDialogs.
    connect(gotIt_, &QPushButton::clicked, this, &QDialog::accept);
    box->addWidget(gotIt_);
}

QString LockedEncouragementDialog::messageText() const {
    return message(previousTitle_);
}

void LockedEncouragementDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBeigeCard(p, rect(), 24, AppColors::paper);
}

}  // namespace md
