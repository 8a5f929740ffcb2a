/*
 * Scrolls the path while each section's banner sticks to the top of the view until its section has
 * passed. The vertical scroll bar holds the one scroll position: animation and jumps write to it,
 * and its signals lead to pinBanners. That turns the position into each group's own coordinates,
 * and the group places its banner. Resizes and layout changes pin again, since they move groups
 * without scrolling. The groups passed to setContent must live inside that content.
 */
#include "features/academy/widgets/academy_path_view.h"

#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "features/academy/widgets/academy_cards.h"
#include "shared/widgets/easing.h"

namespace md {

PinnedSectionGroup::PinnedSectionGroup(AcademySectionBanner* banner, const std::vector<QWidget*>& nodes,
                                       QWidget* parent)
    : QWidget(parent), banner_(banner) {
    setObjectName(QStringLiteral("SectionGroup%1").arg(banner->sectionIndex()));
    banner_->setParent(this);
    auto* lay = new QVBoxLayout(this);
    // The banner is a child but not in the layout, so the top margin keeps its place free while
    // pin() moves it.
    lay->setContentsMargins(0, banner_->height() + kGapAfterBanner, 0, kGapAfterNodes);
    lay->setSpacing(0);
    for (QWidget* node : nodes) lay->addWidget(node);
}

void PinnedSectionGroup::pin(int viewTop) {
    viewTop_ = viewTop;
    // Keeps the banner inside its group. With height 600 and a banner of 108, a view top of -50
    // gives 0, 200 gives 200 and 550 gives 492. The inner max keeps the upper bound from going
    // below 0 while the group is still short.
    const int y = std::clamp(viewTop, 0, std::max(0, height() - banner_->height()));
    banner_->setGeometry(0, y, width(), banner_->height());
    // The banner slides over the nodes, so it has to be stacked above them.
    banner_->raise();
}

void PinnedSectionGroup::resizeEvent(QResizeEvent*) {
    pin(viewTop_);
}

AcademyPathView::AcademyPathView(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("AcademyPath"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The path scrolls by wheel, drag and its own jumps; a native bar would
    // stand as a dark strip between the path and the stats column.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The staff lines behind the path show through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setObjectName(QStringLiteral("AcademyPathViewport"));
    // Naming the widgets keeps the transparent rule off the cards inside. The content matches only
    // if its object name is AcademyPathContent.
    setStyleSheet(
        QStringLiteral("#AcademyPath, #AcademyPathViewport, #AcademyPathContent"
                       " { background: transparent; }"));
    scroll_ = new QVariantAnimation(this);
    scroll_->setDuration(kScrollMs);
    scroll_->setEasingCurve(easing::easeInOut());
    connect(scroll_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { verticalScrollBar()->setValue(v.toInt()); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { pinBanners(); });
    // Content can change height while the scroll value stays the same, so the range is watched as
    // well.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { pinBanners(); });
}

void AcademyPathView::setContent(QWidget* content, std::vector<PinnedSectionGroup*> groups) {
    // Read before the swap, because taking the old content out can reset the bar. The running
    // animation is stopped too, or it would go on towards a target in the old content.
    const int keep = scrollValue();
    scroll_->stop();
    groups_ = std::move(groups);
    content->setAutoFillBackground(false);
    if (QWidget* old = takeWidget()) {
        old->hide();
        // Deferred deletion lets a handler inside the old content call this and still return into
        // a living widget.
        old->deleteLater();
    }
    setWidget(content);
    content->installEventFilter(this);
    for (auto* g : groups_) g->installEventFilter(this);
    // The bar limits this to its present range. An unchanged value sends no signal, so the banners
    // are pinned explicitly afterwards.
    verticalScrollBar()->setValue(keep);
    pinBanners();
}

void AcademyPathView::jumpToTop() {
    // Without the stop, the next animation step would pull the view away from the top.
    scroll_->stop();
    verticalScrollBar()->setValue(0);
}

void AcademyPathView::animateTo(int value) {
    scroll_->stop();
    scroll_->setStartValue(scrollValue());
    // The target is not limited here; past the maximum the bar stops at its end while the
    // animation runs on.
    scroll_->setEndValue(value);
    scroll_->start();
}

bool AcademyPathView::isAnimating() const {
    return scroll_->state() == QAbstractAnimation::Running;
}

int AcademyPathView::scrollValue() const {
    return verticalScrollBar()->value();
}

int AcademyPathView::scrollMaximum() const {
    return verticalScrollBar()->maximum();
}

void AcademyPathView::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    pinBanners();
}

bool AcademyPathView::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::Resize || e->type() == QEvent::Move ||
        e->type() == QEvent::LayoutRequest)
        pinBanners();
    // The filter just watches: the event still goes on to the base class and its receiver.
    return QScrollArea::eventFilter(o, e);
}

void AcademyPathView::pinBanners() {
    const int top = scrollValue();
    // y() is relative to the parent, so groups must be direct children of the content. At scroll
    // 700 a group at y 500 gets 200, which puts its banner at the view's top edge.
    for (PinnedSectionGroup* g : groups_) g->pin(top - g->y());
}

}  // namespace md
