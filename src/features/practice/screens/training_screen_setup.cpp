// The training screen's setup: the card shown before a piece's first session
// and the options sheet, both saving what is chosen into the screen's settings.
#include "features/practice/screens/training_screen.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "features/practice/data/session_texts.h"
#include "features/practice/data/training_store.h"
#include "features/practice/data/voice_engine.h"
#include "features/practice/screens/training_screen_detail.h"
#include "features/practice/widgets/session_setup.h"
#include "shared/utils/adaptive_sheet.h"

namespace md {

using namespace practice_colors;
using training_screen_detail::kComponent;

namespace {
// Keeps a button at the top right corner of the card it sits on.
class CornerButton : public QObject {
public:
    CornerButton(QWidget* button, QObject* parent) : QObject(parent), button_(button) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show) {
            auto* card = static_cast<QWidget*>(o);
            button_->move(card->width() - 40, 8);
            button_->raise();
        }
        return false;
    }

private:
    QWidget* button_;
};
}  // namespace

// The card lies on the window's sheet overlay, as every sheet does: its
// barrier shows a picture of the page and the hands under it, so nothing
// that draws itself can come through.
Task<> TrainingScreen::showSetupCard() {
    const QPointer<TrainingScreen> self(this);
    const int resume = pieceId_ && deps_.store ? deps_.store->getResumeChunk(*pieceId_) : 0;
    const QString voice = deps_.voice ? deps_.voice->characterId() : QStringLiteral("maestro");
    SheetOptions options;
    options.background = paper;
    options.alwaysCentred = true;
    options.maxWidth = 460;
    options.barrier = QColor(0, 0, 0, 166);
    options.shape = SheetShape{16, 16, 16, 16};
    const TrainingSettings settings = settings_;
    auto shown = showAdaptiveBottomSheet(
        this,
        [self, resume, voice, settings](QWidget* parent, SheetClose close) -> QWidget* {
            auto* card = new QWidget(parent);
            card->setObjectName(QStringLiteral("SetupCard"));
            auto* col = new QVBoxLayout(card);
            col->setContentsMargins(0, 0, 0, 0);
            auto* view = new SetupView(
                settings, resume, voice,
                [self](TrainingSettings next) {
                    if (!self) return;
                    self->settings_ = next;
                    if (auto* v = self->setupView()) v->setSettings(next);
                },
                [self] {
                    if (!self) return;
                    self->showSetup_ = false;
                    self->_start();
                },
                [self] {
                    if (self) fireAndForget(self->_openSettingsSheet(), kComponent);
                },
                card);
            col->addWidget(view);
            auto* closeButton = new QPushButton(QStringLiteral("✕"), card);
            closeButton->setObjectName(QStringLiteral("SetupClose"));
            closeButton->setFixedSize(32, 32);
            closeButton->setStyleSheet(QStringLiteral(
                "QPushButton{color:#5C6470;background:transparent;border:none;font-size:18px;}"));
            QObject::connect(closeButton, &QPushButton::clicked, card, [self] {
                if (self) self->closeScreen();
            });
            card->installEventFilter(new CornerButton(closeButton, card));
            if (self) {
                self->setupCard_ = card;
                self->setupView_ = view;
                self->closeSetupCard_ = close;
            }
            return card;
        },
        options);
    const QVariant result = co_await std::move(shown);
    // Closed by the screen itself: a value. A tap on the barrier: none.
    if (!self || result.isValid()) co_return;
    closeSetupCard_ = {};
    setupCard_ = nullptr;
    setupView_ = nullptr;
    closeScreen();
}

void TrainingScreen::closeSetupCard() {
    const SheetClose close = std::exchange(closeSetupCard_, {});
    // The card lives on its overlay: without the card, the overlay is gone too.
    const bool open = !setupCard_.isNull();
    setupCard_ = nullptr;
    setupView_ = nullptr;
    if (close && open) close(QVariant(true));
}

Task<> TrainingScreen::_openSettingsSheet() {
    const QPointer<TrainingScreen> self(this);
    auto chosen = std::make_shared<std::optional<TrainingSettings>>();
    const TrainingSettings start = settings_;
    VoiceEngine* voice = deps_.voice;
    const QString stored = voice ? voice->characterId() : QStringLiteral("maestro");
    SheetOptions options;
    options.background = QColor(Qt::transparent);
    options.isScrollControlled = true;
    auto shown = showAdaptiveBottomSheet(
        this,
        [start, stored, voice, chosen, self](QWidget* parent, SheetClose close) -> QWidget* {
            auto* sheet = new OptionsSheet(
                start, stored,
                [voice, self](QString id) {
                    // The setup card shows the stored persona, also when the
                    // sheet is dismissed afterwards.
                    if (self && self->setupView()) self->setupView()->setCharacterId(id);
                    if (voice) fireAndForget(voice->setCharacter(std::move(id)), kComponent);
                },
                [chosen, close](TrainingSettings s) {
                    *chosen = s;
                    close(QVariant(true));
                },
                parent);
            auto* scroll = new QScrollArea(parent);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidget(sheet);
            scroll->setMinimumHeight(std::min(640, sheet->sizeHint().height() + 8));
            return scroll;
        },
        options);
    const QVariant result = co_await std::move(shown);
    if (!self || !result.isValid() || !*chosen) co_return;
    const TrainingSettings next = **chosen;
    const bool changed = settingsReshapeSession(next, settings_);
    settings_ = next;
    if (pieceId_ && deps_.store)
        fireAndForget(deps_.store->saveSettings(*pieceId_, next), kComponent);
    if (setupView()) setupView()->setSettings(settings_);
    if (changed && inSession(controller_->state().phase)) _start();
    refresh();
}

}  // namespace md
