/*
 * Shows the instrument catalog as cards on pages that slide sideways. Tab clicks, drags and wheel
 * turns all end in goToPage(), which animates two pages and reports the new page to the flow only
 * when the slide ends. No selection is kept here: taps go to the flow, and refresh() copies the
 * flow's state back onto the tabs, cards and toggle. Within this class only the constructor calls
 * refresh(), so later state changes need a call from outside.
 */
#include "features/onboarding/widgets/instrument_step.h"

#include <QDateTime>
#include <QGridLayout>
#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "features/onboarding/data/onboarding_catalog.h"
#include "features/onboarding/providers/onboarding_flow.h"
#include "features/onboarding/widgets/choice_card.h"
#include "features/onboarding/widgets/onboarding_palette.h"

namespace md::onboarding {
namespace {
// Also the least time between two wheel steps, see eventFilter().
constexpr int kSlideMs = 300;
// Horizontal pixels a drag must exceed: 40 is still a tap, 41 a swipe.
constexpr int kDragThreshold = 40;
}  // namespace

InstrumentStep::InstrumentStep(OnboardingFlow* flow, QWidget* parent)
    : QWidget(parent), flow_(flow) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    tabs_ = new QWidget(this);
    tabs_->setObjectName(QStringLiteral("instrumentTabs"));
    tabs_->setStyleSheet(
        QStringLiteral("#instrumentTabs { background: #EFE7D8; border-radius: 18px; }"));
    auto* tabRow = new QHBoxLayout(tabs_);
    tabRow->setContentsMargins(4, 4, 4, 4);
    tabRow->setSpacing(4);
    for (int i = 0; i < instrumentPageCount(); ++i) {
        auto* tab = new QPushButton(instrumentPageNames()[i], tabs_);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFont(bodyFont(13, QFont::Bold));
        tab->setFixedHeight(30);
        connect(tab, &QPushButton::clicked, this, [this, i] { goToPage(i); });
        tabRow->addWidget(tab);
        tabButtons_.push_back(tab);
    }
    column->addWidget(tabs_);

    stack_ = new QStackedWidget(this);
    // Room for two rows: 129 + 10 + 129 = 268 px, with 12 to spare.
    stack_->setFixedHeight(280);
    const auto& list = instruments();
    for (int page = 0; page < instrumentPageCount(); ++page) {
        auto* pageWidget = new QWidget(stack_);
        auto* grid = new QGridLayout(pageWidget);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(10);
        const int first = page * kInstrumentsPerPage;
        // The last page may be only partly filled.
        const int last = std::min(first + kInstrumentsPerPage, int(list.size()));
        for (int i = first; i < last; ++i) {
            auto* c = new ChoiceCard(pageWidget);
            c->setContent(list[size_t(i)].icon, list[size_t(i)].name, list[size_t(i)].subtitle, {});
            c->setFixedHeight(129);
            // The name is the key everywhere: it goes to the flow on a tap, and refresh() and
            // cardFor() compare it with the card's title. A title that differs from the name would
            // never show as selected.
            const QString name = list[size_t(i)].name;
            c->setOnTap([this, name] { flow_->tapInstrument(name); });
            // A card receives mouse events before its page does, so a drag that starts on a card
            // is caught only with a filter here too.
            c->installEventFilter(this);
            grid->addWidget(c, (i - first) / 2, (i - first) % 2);
            cards_.push_back(c);
        }
        // The empty third row takes the spare height and keeps the cards at the top.
        grid->setRowStretch(2, 1);
        pageWidget->installEventFilter(this);
        stack_->addWidget(pageWidget);
    }
    stack_->setCurrentIndex(flow_->state().instrumentPage);
    stack_->installEventFilter(this);
    column->addWidget(stack_);

    multi_ = new ChoiceCard(this);
    multi_->setStyle(ChoiceCard::Style::ink, ChoiceCard::Trailing::check);
    multi_->setContent({}, QStringLiteral("Select Multiple Instruments"), {}, {});
    multi_->setFixedHeight(46);
    multi_->setOnTap([this] { flow_->toggleMultiSelect(); });
    column->addWidget(multi_);
    column->addStretch(1);
    refresh();
}

// Linear search by title; the first match wins, and null means no card has that name.
ChoiceCard* InstrumentStep::cardFor(const QString& name) const {
    for (auto* c : cards_)
        if (c->title() == name) return c;
    return nullptr;
}

// The highlighted tab follows the flow's page, not the stack's, so it can change only after a
// slide has settled. The stack itself is not moved here.
void InstrumentStep::refresh() {
    const auto& s = flow_->state();
    for (size_t i = 0; i < tabButtons_.size(); ++i) {
        const bool current = int(i) == s.instrumentPage;
        tabButtons_[i]->setStyleSheet(
            current
                ? QStringLiteral("QPushButton { background: #F3C969; color: #060D18; border: none; "
                                 "border-radius: 15px; }")
                : QStringLiteral(
                      "QPushButton { background: transparent; color: #5B6170; border: none; }"));
    }
    for (auto* c : cards_) c->setSelected(s.selectedInstruments.contains(c->title()));
    multi_->setSelected(s.multiSelect);
}

void InstrumentStep::goToPage(int page) {
    if (page < 0 || page >= stack_->count()) return;
    const int from = stack_->currentIndex();
    // A request during a slide is dropped, not queued. slideIn_ is a QPointer, so it turns null
    // once the finished group has deleted its animations.
    if (page == from || (slideIn_ && slideIn_->state() == QAbstractAnimation::Running)) return;
    QWidget* out = stack_->widget(from);
    QWidget* in = stack_->widget(page);
    const int w = stack_->width();
    const int dir = page > from ? 1 : -1;
    // Going forward at a width of 400, the new page starts at x = 400 and the old one leaves to
    // -400; going back mirrors this. The stack keeps pages other than the current one hidden,
    // hence show() and raise().
    in->setGeometry(QRect(dir * w, 0, w, stack_->height()));
    in->show();
    in->raise();
    auto* group = new QParallelAnimationGroup(this);
    slideOut_ = new QPropertyAnimation(out, "pos", group);
    slideOut_->setEndValue(QPoint(-dir * w, 0));
    slideIn_ = new QPropertyAnimation(in, "pos", group);
    slideIn_->setEndValue(QPoint(0, 0));
    for (auto* a : {slideOut_.data(), slideIn_.data()}) {
        a->setDuration(kSlideMs);
        a->setEasingCurve(QEasingCurve::InOutCubic);
    }
    slideOut_->setStartValue(QPoint(0, 0));
    slideIn_->setStartValue(QPoint(dir * w, 0));
    // The index changes only now, which hides the old page before it is put back at the origin.
    // The flow is told last, so whatever it sets off finds the stack already on the new page.
    connect(group, &QAbstractAnimation::finished, this, [this, page, out] {
        stack_->setCurrentIndex(page);
        out->move(0, 0);
        flow_->setInstrumentPage(page);
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

bool InstrumentStep::eventFilter(QObject* watched, QEvent* event) {
    Q_UNUSED(watched);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            dragStartX_ = e->globalPosition().x();
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            const double dx = dragStartX_ < 0 ? 0 : e->globalPosition().x() - dragStartX_;
            // An unaccepted release travels on to the page and the stack, whose filters run as
            // well; with the start cleared they measure no movement.
            dragStartX_ = -1;
            if (std::abs(dx) > kDragThreshold) {
                // Dragging left brings the next page: press at 500, release at 440 gives -60 and
                // one page forward. goToPage() ignores a step beyond either end.
                goToPage(stack_->currentIndex() + (dx < 0 ? 1 : -1));
                return true;  // a swipe is not a tap
            }
            break;
        }
        case QEvent::Wheel: {
            auto* e = static_cast<QWheelEvent*>(event);
            const QPoint d = e->angleDelta();
            // The stronger axis decides, so sideways scrolling works too; a tie goes to the
            // vertical.
            const int delta = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            // Limits a burst of wheel events to one page per slide time. Events inside the gap are
            // still consumed below, but do not extend it.
            if (delta != 0 && now - lastWheelMs_ > kSlideMs) {
                lastWheelMs_ = now;
                goToPage(stack_->currentIndex() + (delta < 0 ? 1 : -1));
            }
            return true;
        }
        default:
            break;
    }
    return false;
}

}  // namespace md::onboarding
