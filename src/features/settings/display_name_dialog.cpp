/*
 * Covers the window with a dimming layer and a centred card in which the user edits the display
 * name. The Save button and the Return key both run save(), which validates the text, updates the
 * name through AuthService, tries the XP sync, then calls onSaved_ and dismisses the dialog.
 * saving_ blocks a second save and a dismissal by a press outside the card, and closed_ makes a
 * dismissal final. The dialog may be deleted during either await, so save() watches itself through
 * a QPointer.
 */
#include "features/settings/display_name_dialog.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/log.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/auth/auth_service.h"
#include "features/settings/settings_logic.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/spinner.h"

namespace md {

// The parent is the context's window, not the context itself, so the layer spans the whole window;
// context must not be null. context_ is kept for the message shown after the dialog has closed.
DisplayNameDialog::DisplayNameDialog(QWidget* context, const QString& currentName, std::function<void()> onSaved)
    : QWidget(context->window()), context_(context), onSaved_(std::move(onSaved)) {
    setObjectName(QStringLiteral("DisplayNameDialog"));
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("DialogCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(QStringLiteral("#DialogCard { background: #FBF8F1; border-radius: 20px; }"));
    auto* lay = new QVBoxLayout(card_);
    lay->setContentsMargins(24, 22, 24, 16);
    auto* title = new QLabel(QStringLiteral("Edit Display Name"), card_);
    title->setFont(AppFonts::font(AppFonts::display, 22, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: #060D18;"));
    lay->addWidget(title);
    lay->addSpacing(14);
    auto* label = new QLabel(QStringLiteral("Display Name"), card_);
    label->setFont(AppFonts::font(AppFonts::body, 12, QFont::Medium));
    label->setStyleSheet(QStringLiteral("color: #5C6470;"));
    lay->addWidget(label);
    field_ = new QLineEdit(currentName, card_);
    field_->setPlaceholderText(QStringLiteral("Display Name"));
    lay->addWidget(field_);
    error_ = new QLabel(card_);
    error_->setTextFormat(Qt::PlainText);
    error_->setStyleSheet(QStringLiteral("color: #FF4D4D;"));
    error_->setFont(AppFonts::font(AppFonts::body, 12));
    error_->hide();
    lay->addWidget(error_);
    lay->addSpacing(12);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), card_);
    save_ = new QPushButton(QStringLiteral("Save"), card_);
    for (QPushButton* b : {cancel_, save_}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(AppFonts::font(AppFonts::body, 14, QFont::DemiBold));
        b->setStyleSheet(QStringLiteral("QPushButton { color: #0A1422; background: transparent; border: none;"
                                        " padding: 8px 14px; } QPushButton:disabled { color: #A0A4AA; }"));
    }
    spinner_ = new Spinner(16, QColor::fromRgba(AppColors::navy), card_);
    spinner_->hide();
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    actions->addWidget(spinner_);
    lay->addLayout(actions);

    connect(cancel_, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(save_, &QPushButton::clicked, this, [this] { fireAndForget(save(), "Settings"); });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (!saving_) fireAndForget(save(), "Settings");
    });
    // No layout manages the dialog, so it follows the window's size by watching the window's
    // resize events.
    parentWidget()->installEventFilter(this);
    place();
    // A child added to a visible parent stays hidden until it is shown, and raise() puts it above
    // its siblings.
    show();
    raise();
    field_->setFocus();
}

void DisplayNameDialog::place() {
    setGeometry(parentWidget()->rect());
    // Leaves 16 px on each side of a narrow window: a width of 400 gives a card of 368, a width of
    // 1000 gives the cap of 420. The width is fixed before adjustSize so that the height is worked
    // out for it.
    const int w = std::min(420, width() - 32);
    card_->setFixedWidth(w);
    card_->adjustSize();
    card_->move((width() - w) / 2, (height() - card_->height()) / 2);
}

bool DisplayNameDialog::eventFilter(QObject* o, QEvent* e) {
    if (o == parentWidget() && e->type() == QEvent::Resize) place();
    // The event is only observed; returning true would keep the window from handling it.
    return false;
}

void DisplayNameDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

void DisplayNameDialog::mousePressEvent(QMouseEvent* e) {
    // Presses that the card's widgets ignore propagate up to here as well, hence the test against
    // the card's rectangle.
    if (!card_->geometry().contains(e->position().toPoint()) && !saving_) dismiss();
}

// Deletion waits for the event loop because the call can come from a child button's signal or from
// save(), which still use the dialog. Further calls do nothing.
void DisplayNameDialog::dismiss() {
    if (closed_) return;
    closed_ = true;
    hide();
    deleteLater();
}

void DisplayNameDialog::setSaving(bool saving) {
    saving_ = saving;
    cancel_->setEnabled(!saving);
    save_->setEnabled(!saving);
    save_->setVisible(!saving);
    spinner_->setVisible(saving);
}

Task<> DisplayNameDialog::save() {
    if (saving_ || closed_) co_return;
    if (const auto problem = validateDisplayName(field_->text())) {
        error_->setText(*problem);
        error_->show();
        // The error line changes the card's height, so the card is sized and centred again.
        place();
        co_return;
    }
    error_->hide();
    QPointer<DisplayNameDialog> self(this);
    const QString name = field_->text().trimmed();
    setSaving(true);
    try {
        auto update = AuthService::instance().updateDisplayName(name);
        co_await std::move(update);
    } catch (const std::exception& e) {
        log::write(QStringLiteral("Settings"), QStringLiteral("display name update failed: ") + md::errorText(e));
        // The log entry is written even if the dialog is gone. If it is still open, it keeps the
        // typed name and enables the actions again for another try.
        if (self && !self->closed_) {
            SnackBar::show(self, QStringLiteral("Failed to update name: ") + md::errorText(e), SnackKind::failure);
            self->setSaving(false);
        }
        co_return;
    }
    // The name has already been changed here, so a failed sync is only logged and the save still
    // counts as successful.
    if (settingsHooks().syncXp) {
        try {
            auto sync = settingsHooks().syncXp();
            co_await std::move(sync);
        } catch (const std::exception& e) {
            log::write(QStringLiteral("Settings"), QStringLiteral("XP sync failed: ") + md::errorText(e));
        }
    }
    if (!self || self->closed_) co_return;
    // Copied out so that the message below need not read the dialog after it is dismissed; the
    // pointer turns null if onSaved_ deletes the widget.
    QPointer<QWidget> context = self->context_;
    if (self->onSaved_) self->onSaved_();
    self->setSaving(false);
    self->dismiss();
    if (context)
        SnackBar::show(context, QStringLiteral("Display name updated successfully!"), SnackKind::success, 4000);
}

}  // namespace md
