/*
 * Runs a small two-button dialog as a coroutine that completes with a QVariant. A builder passed
 * to the adaptive sheet creates the card, lets the caller's fill add the body and set its
 * callbacks, and only then wires the buttons. Cancel, the confirm button and Enter all end in
 * handlers that share one guarded close function, and the value given to it becomes the result of
 * the awaited sheet.
 */
#include "features/library/widgets/window_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <memory>

#include "shared/utils/adaptive_sheet.h"

namespace md {
namespace {

// A plain widget that turns an unused Enter into a call of onEnter. Key events travel from the
// focused child up to its parents, so a child that accepts Return keeps it from getting here.
class DialogCard : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onEnter;

protected:
    // Keys the field and the body leave unused (Return in a line edit) end here.
    void keyPressEvent(QKeyEvent* e) override {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // Enter on the number pad carries KeypadModifier, so that one is masked out; with Shift,
        // Ctrl or Alt held the key goes on to QWidget instead.
        if (enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && onEnter) {
            onEnter();
            return;
        }
        QWidget::keyPressEvent(e);
    }
};

}  // namespace

Task<QVariant> showWindowDialog(
    QWidget* context, WindowDialogLook look,
    std::function<void(WindowDialogParts&, std::function<void(QVariant)> close)> fill) {
    SheetOptions options;
    options.alwaysCentred = true;
    options.maxWidth = 420;
    auto builder = [look, fill](QWidget* parent, SheetClose close) -> QWidget* {
        auto* card = new DialogCard(parent);
        card->setObjectName(look.objectName);
        card->setAccessibleName(look.title);
        // Closing twice (Enter held, a click during a delete) must not reach a
        // sheet already gone: the card dies with it.
        QPointer<DialogCard> alive(card);
        // Copies of this function go to fill and to the button handlers, so each route to closing
        // passes the same check on the card.
        auto closeWith = [alive, close](QVariant v) {
            if (alive) close(std::move(v));
        };
        card->setStyleSheet(QStringLiteral(
            "QPushButton { padding: 8px 16px; border-radius: 10px; font-size: 14px;"
            " border: 1px solid #DDD3BA; background: #FFFFFF; color: #060D18; }"
            "QPushButton:disabled { color: #8A8F98; }"
            "QPushButton#Save { background: #0A1422; color: #FFFFFF; border: 0; font-weight: 600; }"
            "QPushButton#Delete { color: #FF4D4D; font-weight: 700; }"
            "QLineEdit { padding: 8px 10px; border: 1px solid #DDD3BA; border-radius: 10px;"
            " background: #FFFFFF; color: #060D18; font-size: 15px; }"
            "QLineEdit:focus { border: 2px solid #F3C969; }"));
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(24, 22, 24, 20);
        column->setSpacing(14);
        auto* heading = new QLabel(look.title, card);
        heading->setObjectName(QStringLiteral("DialogTitle"));
        heading->setTextFormat(Qt::PlainText);
        heading->setStyleSheet(
            QStringLiteral("font-size: 18px; font-weight: 700; color: #060D18;"));
        column->addWidget(heading);
        WindowDialogParts parts;
        parts.content = card;
        parts.body = new QVBoxLayout;
        parts.body->setSpacing(10);
        // The empty body layout takes its place before the button row is added, so whatever fill
        // puts in it later still sits above the buttons.
        column->addLayout(parts.body);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        parts.cancel = new QPushButton(QStringLiteral("Cancel"), card);
        parts.cancel->setObjectName(QStringLiteral("Cancel"));
        parts.confirm = new QPushButton(look.confirmText, card);
        // The confirm text doubles as the object name, which is how a button reading "Save" or
        // "Delete" picks up its rule in the style sheet above. Changing the wording therefore
        // changes the look too.
        parts.confirm->setObjectName(look.confirmText);
        for (QPushButton* b : {parts.cancel, parts.confirm}) b->setCursor(Qt::PointingHandCursor);
        buttons->addStretch(1);
        buttons->addWidget(parts.cancel);
        buttons->addWidget(parts.confirm);
        column->addLayout(buttons);
        // Has to run after the buttons exist, since fill may reach them through parts, and before
        // the lambda below copies value and onConfirm. Callbacks assigned to parts after fill
        // returns have no effect.
        fill(parts, closeWith);
        auto confirm = [closeWith, value = parts.value, onConfirm = parts.onConfirm,
                        button = QPointer<QPushButton>(parts.confirm)] {
            // Enter does not go through the button, so a disabled confirm button has to be checked
            // here to block the key as well.
            if (!button || !button->isEnabled()) return;
            // A value function wins over onConfirm when both are set; with neither, confirming
            // does nothing.
            if (value)
                closeWith(value());
            else if (onConfirm)
                onConfirm();
        };
        // An empty QVariant is invalid, which is how the awaiting caller tells cancelling from a
        // confirmed value.
        QObject::connect(parts.cancel, &QPushButton::clicked, card, [closeWith] { closeWith({}); });
        QObject::connect(parts.confirm, &QPushButton::clicked, card, confirm);
        card->onEnter = confirm;
        return card;
    };
    auto shown = showAdaptiveBottomSheet(context, std::move(builder), options);
    co_return co_await std::move(shown);
}

}  // namespace md
