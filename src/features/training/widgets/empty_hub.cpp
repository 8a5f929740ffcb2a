/*
 * Builds three full-area messages that differ in wording and in whether they offer a button. One
 * helper lays out the emoji and the text from the top down and leaves the column open at the
 * bottom, so each constructor can append its own widgets before closing it with a stretch. The
 * views hold no state that changes later, and a press on the button goes straight to the callback
 * given at construction.
 */
#include "features/training/widgets/empty_hub.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_fonts.h"
#include "network/server_not_set_up.h"

namespace md {
namespace {
// Adds the upper stretch but not the lower one. The caller has to finish with addStretch(1), since
// two equal stretches are what centre the content vertically; with the upper one alone it would
// sink to the bottom edge.
QVBoxLayout* centredColumn(QWidget* w, const QString& emoji, const QString& line) {
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(32, 32, 32, 32);
    box->setSpacing(12);
    box->addStretch(1);
    auto* big = new QLabel(emoji, w);
    big->setFont(AppFonts::font(AppFonts::body, 56));
    big->setAlignment(Qt::AlignCenter);
    box->addWidget(big);
    auto* text = new QLabel(line, w);
    text->setObjectName(QStringLiteral("PathMessage"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(AppFonts::font(AppFonts::body, 15));
    text->setStyleSheet(QStringLiteral("color: #5C6470;"));
    box->addWidget(text);
    return box;
}
}  // namespace

EmptyHub::EmptyHub(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EmptyHub"));
    QVBoxLayout* box = centredColumn(
        this, QStringLiteral("🎵"),
        QStringLiteral(
            "Import or scan a piece, then come back here to learn it section by section."));
    box->addStretch(1);
}

PathRetryView::PathRetryView(std::function<void()> onRetry, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PathRetryView"));
    QVBoxLayout* box = centredColumn(this, QStringLiteral("🎵"),
                                     QStringLiteral("Could not load your practice path."));
    retry_ = new QPushButton(QStringLiteral("Retry"), this);
    retry_->setCursor(Qt::PointingHandCursor);
    retry_->setFont(AppFonts::font(AppFonts::body, 15, QFont::Bold));
    retry_->setMinimumSize(140, 44);
    retry_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #F3C969; color: #060D18; border: none; border-radius: 14px;"
        " border-bottom: 4px solid #D4A532; padding: 0 24px; }"
        "QPushButton:pressed { border-bottom-width: 1px; }"));
    // The lambda keeps its own copy of onRetry, because the parameter ends with the constructor.
    // The test is needed since calling an empty std::function throws.
    QObject::connect(retry_, &QPushButton::clicked, this, [onRetry] {
        if (onRetry) onRetry();
    });
    box->addSpacing(4);
    box->addWidget(retry_, 0, Qt::AlignHCenter);
    box->addStretch(1);
}

PathNoServerView::PathNoServerView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PathNoServerView"));
    QVBoxLayout* box = centredColumn(this, QStringLiteral("🎵"), serverNotSetUpMessage());
    box->addStretch(1);
}

}  // namespace md
