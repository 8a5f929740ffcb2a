/*
 * Lets the user pick a preset or build custom terms, posts them to the back end, and reports the
 * outcome through the overlay that holds the dialog. Taps on cards and stepper buttons change
 * selected_ or custom_ and then call refresh(), which redraws the cards, steppers and custom box
 * from those two fields. Submitting runs as a coroutine that outlasts the click, so it checks that
 * the dialog still exists before touching it again. Closing the overlay is what completes the
 * static show() and in the end deletes the dialog.
 */
#include "features/academy/widgets/commitment_setup_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "core/errors.h"
#include "core/log.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/academy/widgets/modal_overlay.h"
#include "network/rest_client.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/tappable.h"

namespace md {

// One tappable row with a title, a description and a coin chip. It holds no terms of its own:
// refresh() pushes in the coin text and the selected state, and the tap handler is set by the
// dialog.
class CommitmentPresetCard : public Tappable {
public:
    CommitmentPresetCard(const commitment::Preset& preset, QWidget* parent) : Tappable(parent) {
        setObjectName(QStringLiteral("preset_") + preset.id);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(preset.title, this);
        title->setFont(AppFonts::font(AppFonts::body, 14, QFont::Bold));
        title->setStyleSheet(QStringLiteral("color: #060D18;"));
        auto* description = new QLabel(preset.description, this);
        description->setFont(AppFonts::font(AppFonts::body, 12));
        description->setStyleSheet(QStringLiteral("color: #5C6470;"));
        description->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(description);
        row->addLayout(texts, 1);
        chip_ = new QLabel(this);
        chip_->setFont(AppFonts::font(AppFonts::mono, 13, QFont::Bold));
        chip_->setStyleSheet(QStringLiteral(
            "color: #060D18; background: #F3C969; border-radius: 10px; padding: 3px 9px;"));
        row->addWidget(chip_, 0, Qt::AlignVCenter);
    }
    // Hides QWidget::show() for callers that hold a CommitmentPresetCard pointer. It sets state
    // and does not change visibility. The coin text is kept apart from the chip's label so that
    // coins() returns it without the emoji prefix.
    void show(const QString& coins, bool selected) {
        chip_->setText(QStringLiteral("🪙 ") + coins);
        coins_ = coins;
        selected_ = selected;
        // The label repaints itself on setText, but the border and fill are drawn in paintEvent,
        // so a changed selection needs this call.
        update();
    }
    const QString& coins() const { return coins_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on the outline, so the 2 px selected border reaches 1 px outside it.
        // The 1 px inset keeps that stroke within the widget instead of having it clipped.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(
            QPen(selected_ ? QColor::fromRgba(AppColors::ink) : QColor::fromRgba(AppColors::sand),
                 selected_ ? 2.0 : 1.0));
        p.setBrush(selected_ ? AppColors::withOpacity(AppColors::gold, 0.22)
                             : QColor::fromRgba(AppColors::paper));
        p.drawRoundedRect(r, 14, 14);
    }

private:
    QLabel* chip_;
    QString coins_;
    bool selected_ = false;
};

namespace {

const QString kComponent = QStringLiteral("Commitment");

// The radius of 15 is half the fixed 30 px side, which makes the button a circle; change the two
// together. The disabled style matters because refresh() disables a button at the end of its
// range.
QPushButton* roundButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFixedSize(30, 30);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(AppFonts::font(AppFonts::body, 16, QFont::Bold));
    b->setStyleSheet(QStringLiteral(
        "QPushButton { color: #060D18; background: #F3C969; border: none; border-radius: 15px; }"
        "QPushButton:disabled { color: #A0A4AA; background: #ECE6D8; }"));
    return b;
}

// A tap on the barrier must not drop the dialog, above all while a request is running.
// transitionMs stays at its default of 0, so setCard() shows the card at once without a snapshot.
ModalOverlayOptions dialogOptions() {
    ModalOverlayOptions o;
    o.dismissible = false;
    return o;
}

}  // namespace

// The base initialiser creates the overlay as this widget's parent, so the overlay owns the dialog
// and deletes it along with itself. The context must be a live widget, because the overlay
// attaches to its window.
CommitmentSetupDialog::CommitmentSetupDialog(QWidget* context, std::shared_ptr<RestClient> client)
    : QWidget(new ModalOverlay(context, dialogOptions())), client_(std::move(client)) {
    // The parent was created as a ModalOverlay in the initialiser above, which is what makes the
    // static_cast valid.
    overlay_ = static_cast<ModalOverlay*>(parentWidget());
    setObjectName(QStringLiteral("CommitmentSetupDialog"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute; the
    // card would have no fill.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#CommitmentSetupDialog { background: #FBF8F1; border-radius: 22px; }"));
    // With the width fixed, showing the error or the custom box changes only the height that
    // placeCard() has to work out.
    setFixedWidth(440);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(24, 22, 24, 18);
    lay->setSpacing(10);

    auto* emoji = new QLabel(QStringLiteral("🎯"), this);
    emoji->setFont(AppFonts::font(AppFonts::body, 36));
    emoji->setAlignment(Qt::AlignCenter);
    lay->addWidget(emoji);
    auto* title = new QLabel(QStringLiteral("Practice Commitment"), this);
    title->setFont(AppFonts::font(AppFonts::display, 22, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: #060D18;"));
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);
    auto* line = new QLabel(
        QStringLiteral("Lock in a goal. Succeed to reclaim your coins, fail and you forfeit them."),
        this);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignCenter);
    line->setFont(AppFonts::font(AppFonts::body, 13));
    line->setStyleSheet(QStringLiteral("color: #5C6470;"));
    lay->addWidget(line);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("CommitmentError"));
    error_->setWordWrap(true);
    // The message may contain text from a failed request, so it must not be read as rich text.
    error_->setTextFormat(Qt::PlainText);
    error_->setFont(AppFonts::font(AppFonts::body, 13, QFont::DemiBold));
    error_->setStyleSheet(QStringLiteral(
        "color: #B3261E; background: #FDE3E1; border: 1px solid #FF4D4D; border-radius: 10px;"
        " padding: 8px 10px;"));
    error_->hide();
    lay->addWidget(error_);

    for (const commitment::Preset& preset : commitment::presets()) {
        auto* card = new CommitmentPresetCard(preset, this);
        // The tap handler outlives this loop, so it captures its own copy of the id rather than
        // the loop's reference. The layout follows the order of presets(), while cards_ is sorted
        // by id and serves for lookup.
        const QString id = preset.id;
        card->onTap = [this, id] { selectPreset(id); };
        cards_[id] = card;
        lay->addWidget(card);
    }

    customBox_ = new QWidget(this);
    customBox_->setObjectName(QStringLiteral("CustomBox"));
    customBox_->setAttribute(Qt::WA_StyledBackground);
    customBox_->setStyleSheet(QStringLiteral(
        "#CustomBox { background: #F3EFE6; border: 1px solid #DDD3BA; border-radius: 12px; }"));
    auto* box = new QVBoxLayout(customBox_);
    box->setContentsMargins(12, 8, 12, 8);
    // These keys tie three places together: step() picks the field to change by key, refresh()
    // looks up the stepper by key, and the button accessors take the same strings. A renamed key
    // has to change in all of them.
    box->addWidget(buildStepper(QStringLiteral("duration"), QStringLiteral("Duration:")));
    box->addWidget(buildStepper(QStringLiteral("goal"), QStringLiteral("Daily Goal:")));
    box->addWidget(buildStepper(QStringLiteral("stake"), QStringLiteral("Coin Stake:")));
    lay->addWidget(customBox_);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setFont(AppFonts::font(AppFonts::body, 14, QFont::DemiBold));
    cancel_->setStyleSheet(QStringLiteral(
        "QPushButton { color: #0A1422; background: transparent; border: 1px solid #DDD3BA;"
        " border-radius: 12px; padding: 10px 16px; } QPushButton:disabled { color: #A0A4AA; }"));
    lock_ = new QPushButton(QStringLiteral("Lock Goal"), this);
    lock_->setCursor(Qt::PointingHandCursor);
    lock_->setFont(AppFonts::font(AppFonts::body, 14, QFont::Bold));
    lock_->setStyleSheet(QStringLiteral(
        "QPushButton { color: #060D18; background: #F3C969; border: none; border-radius: 12px;"
        " padding: 10px 16px; } QPushButton:disabled { background: #ECE6D8; }"));
    lock_->setMinimumHeight(40);
    // A layout inside the button centres the spinner over the spot where the label was;
    // setSubmitting() blanks the text while the spinner is visible.
    auto* lockLayout = new QHBoxLayout(lock_);
    lockLayout->setContentsMargins(0, 0, 0, 0);
    spinner_ = new Spinner(18, QColor::fromRgba(AppColors::navy), lock_);
    spinner_->hide();
    lockLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    actions->addWidget(cancel_, 1);
    actions->addWidget(lock_, 1);
    lay->addLayout(actions);

    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    // A clicked handler cannot await, so the coroutine is started and left to run on its own.
    connect(lock_, &QPushButton::clicked, this,
            [this] { fireAndForget(submitCommitment(), "Commitment"); });
    // Texts, enabled states and the custom box's visibility have to be settled before setCard()
    // measures the card. refresh() itself skips the placing here, because the overlay has no card
    // yet.
    refresh();
    overlay_->setCard(this);
}

// The overlay owns the dialog, so nothing is deleted here and the dialog is not touched after the
// wait. Success closes with true; cancelling or destroying the overlay gives an invalid QVariant,
// which toBool() turns into false.
Task<bool> CommitmentSetupDialog::show(QWidget* context, std::shared_ptr<RestClient> client) {
    auto* dialog = new CommitmentSetupDialog(context, std::move(client));
    auto waiting = dialog->overlay()->result();
    const QVariant result = co_await std::move(waiting);
    co_return result.toBool();
}

// Builds one row and registers its widgets in steppers_ under the key. customBox_ must exist
// already, since it is the row's parent. The value label stays empty until refresh() fills it.
QWidget* CommitmentSetupDialog::buildStepper(const QString& key, const QString& label) {
    auto* row = new QWidget(customBox_);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 2, 0, 2);
    auto* name = new QLabel(label, row);
    name->setFont(AppFonts::font(AppFonts::body, 13, QFont::DemiBold));
    name->setStyleSheet(QStringLiteral("color: #060D18;"));
    lay->addWidget(name, 1);
    Stepper s;
    s.minus = roundButton(QStringLiteral("−"), row);
    s.value = new QLabel(row);
    s.value->setMinimumWidth(90);
    s.value->setAlignment(Qt::AlignCenter);
    s.value->setFont(AppFonts::font(AppFonts::mono, 13, QFont::Bold));
    s.plus = roundButton(QStringLiteral("+"), row);
    lay->addWidget(s.minus);
    lay->addWidget(s.value);
    lay->addWidget(s.plus);
    connect(s.minus, &QPushButton::clicked, this, [this, key] { step(key, -1); });
    connect(s.plus, &QPushButton::clicked, this, [this, key] { step(key, +1); });
    steppers_[key] = s;
    return row;
}

// Moves one custom field a step down (-1) or up (+1) within its own bounds constant. Any key other
// than "duration" or "goal" changes the stake.
void CommitmentSetupDialog::step(const QString& key, int direction) {
    if (key == QStringLiteral("duration"))
        custom_.durationDays =
            commitment::stepped(custom_.durationDays, commitment::kDuration, direction);
    else if (key == QStringLiteral("goal"))
        custom_.dailyGoal =
            commitment::stepped(custom_.dailyGoal, commitment::kDailyGoal, direction);
    else
        custom_.stake = commitment::stepped(custom_.stake, commitment::kStake, direction);
    refresh();
}

void CommitmentSetupDialog::selectPreset(const QString& id) {
    selected_ = id;
    refresh();
}

// The single place where state becomes visible; call it after each change to selected_ or custom_.
// It writes to existing widgets, so repeated calls do no harm.
void CommitmentSetupDialog::refresh() {
    for (auto& [id, card] : cards_)
        card->show(commitment::coinsShown(id, selected_, custom_), id == selected_);
    customBox_->setVisible(selected_ == QStringLiteral("custom"));
    const auto set = [this](const QString& key, int value, commitment::Bounds b,
                            const QString& unit) {
        // operator[] would insert an entry with null pointers for an unknown key, and the next
        // line would then crash. The keys used below must have been through buildStepper().
        Stepper& s = steppers_[key];
        s.value->setText(QString::number(value) + unit);
        // Minus works only above the minimum and plus only below the maximum, so with bounds of 1
        // to 5 a value of 1 disables minus and a value of 5 disables plus.
        s.minus->setEnabled(value > b.min);
        s.plus->setEnabled(value < b.max);
    };
    set(QStringLiteral("duration"), custom_.durationDays, commitment::kDuration,
        QStringLiteral(" days"));
    set(QStringLiteral("goal"), custom_.dailyGoal, commitment::kDailyGoal,
        QStringLiteral(" units"));
    set(QStringLiteral("stake"), custom_.stake, commitment::kStake, QStringLiteral(" coins"));
    // Showing or hiding the custom box or the error changes the height, so the card is measured
    // and centred again. The test is false during construction, before setCard() has run.
    if (overlay_ && overlay_->card() == this) overlay_->placeCard();
}

// Locks both buttons and swaps the label for the spinner, or undoes all of that. submitting_ is
// also checked by cancel() and submitCommitment(), since both are public and can be called without
// a button.
void CommitmentSetupDialog::setSubmitting(bool submitting) {
    submitting_ = submitting;
    cancel_->setEnabled(!submitting);
    lock_->setEnabled(!submitting);
    lock_->setText(submitting ? QString() : QStringLiteral("Lock Goal"));
    spinner_->setVisible(submitting);
}

void CommitmentSetupDialog::cancel() {
    if (submitting_) return;
    overlay_->close({});
}

// Sends at most one request at a time. Success closes the overlay with true; a failure leaves the
// dialog open with the message shown and the buttons enabled for another try.
Task<> CommitmentSetupDialog::submitCommitment() {
    if (submitting_) co_return;
    // The dialog can be destroyed during the wait. From there on members are reached through this
    // pointer, not through this.
    QPointer<CommitmentSetupDialog> self(this);
    setSubmitting(true);
    error_->hide();
    // The terms are fixed before the wait, so picking another preset while the request runs does
    // not alter what is posted.
    const commitment::Terms terms = commitment::termsFor(selected_, custom_);
    const JsonBody body(terms.toJson());
    const QString path = QStringLiteral("/api/v1/user/commitment");
    // This copy keeps the client alive until the request ends, even if the dialog and its client_
    // go first.
    std::shared_ptr<RestClient> client = client_;
    std::optional<QString> failure;
    try {
        auto request = client->post(path, body);
        co_await std::move(request);
    } catch (const std::exception& e) {
        log::write(kComponent, QStringLiteral("commitment not created: ") + errorText(e));
        // Only a local is set here, because the dialog may already be gone; the widgets are
        // updated after the check below.
        failure = commitment::failureText(errorText(e));
    }
    // A closed overlay is deleted later, not at once, so the dialog can still exist after its
    // result was delivered. Both cases end here without touching the widgets.
    if (!self || self->overlay_->isClosed()) co_return;
    if (!failure) {
        self->overlay_->close(true);
        co_return;
    }
    self->error_->setText(*failure);
    self->error_->show();
    self->setSubmitting(false);
    // The error box now takes up space, and this call makes the overlay resize and centre the card
    // for it.
    self->refresh();
}

QString CommitmentSetupDialog::coinsOn(const QString& presetId) const {
    // find() is used because operator[] is not available on a const map; an unknown id gives an
    // empty string.
    const auto it = cards_.find(presetId);
    return it == cards_.end() ? QString() : it->second->coins();
}

QPushButton* CommitmentSetupDialog::minusButton(const QString& stepper) const {
    const auto it = steppers_.find(stepper);
    return it == steppers_.end() ? nullptr : it->second.minus;
}
QPushButton* CommitmentSetupDialog::plusButton(const QString& stepper) const {
    const auto it = steppers_.find(stepper);
    return it == steppers_.end() ? nullptr : it->second.plus;
}
QString CommitmentSetupDialog::stepperValue(const QString& stepper) const {
    const auto it = steppers_.find(stepper);
    return it == steppers_.end() ? QString() : it->second.value->text();
}

}  // namespace md
