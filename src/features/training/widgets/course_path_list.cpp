/*
 * Keeps a small set of widgets in step with the scroll position. setEntries turns the entry
 * heights into running tops and a total, updateRange derives the scroll bar's limits from that
 * total, and layoutLive creates, moves and drops widgets for the visible stretch. The map live_
 * links entry positions to widgets and is shared by all of these. The range has to be set before
 * the layout, because layoutLive reads the bar's value and a shorter range may just have lowered
 * it.
 */
#include "features/training/widgets/course_path_list.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

namespace md {

CoursePathList::CoursePathList(Factory factory, QWidget* parent)
    : QAbstractScrollArea(parent), factory_(std::move(factory)) {
    setObjectName(QStringLiteral("CoursePathList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral(
        "QAbstractScrollArea { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
        "QScrollBar::handle:vertical { background: #DDD3BA; border-radius: 4px; min-height: 40px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    verticalScrollBar()->setSingleStep(40);
}

void CoursePathList::setEntries(QList<PathEntry> entries) {
    // Widgets of entries that changed (or went) are rebuilt.
    for (auto it = live_.begin(); it != live_.end();) {
        const int i = it->first;
        // A widget survives only if the same position still holds an equal entry, so inserting at
        // the front rebuilds the shifted ones. The old entries_ is needed for this comparison and
        // is therefore replaced only after the loop.
        if (i >= entries.size() || !(entries[i] == entries_[i])) {
            it->second->hide();
            // Deletion is deferred, so a widget whose own event led to this update is not
            // destroyed inside its handler; hiding it takes it off the screen at once.
            it->second->deleteLater();
            it = live_.erase(it);
        } else {
            ++it;
        }
    }
    entries_ = std::move(entries);
    tops_.clear();
    tops_.reserve(entries_.size());
    total_ = 0;
    // Heights 150, 150 and 200 give tops 0, 150 and 300 and a total of 500.
    for (const PathEntry& e : entries_) {
        tops_.append(total_);
        total_ += e.height;
    }
    updateRange();
    layoutLive();
}

QList<QWidget*> CoursePathList::liveWidgets() const {
    QList<QWidget*> out;
    for (const auto& [i, w] : live_) out.append(w);
    return out;
}

QWidget* CoursePathList::widgetAt(int position) const {
    const auto it = live_.find(position);
    return it == live_.end() ? nullptr : it->second;
}

void CoursePathList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    updateRange();
    layoutLive();
}

// The deltas are ignored: layoutLive places every live widget from the bar's absolute value, so no
// rounding or missed step can add up.
void CoursePathList::scrollContentsBy(int, int) {
    layoutLive();
}

bool CoursePathList::viewportEvent(QEvent* e) {
    // Painting is left to what lies below; children paint themselves.
    if (e->type() == QEvent::Paint) return true;
    return QAbstractScrollArea::viewportEvent(e);
}

void CoursePathList::updateRange() {
    QScrollBar* bar = verticalScrollBar();
    const int page = viewport()->height();
    bar->setPageStep(page);
    // Content of 500 in a viewport of 300 scrolls from 0 to 200; content that fits gives the range
    // 0 to 0.
    bar->setRange(0, std::max(0, total_ - page));
}

void CoursePathList::layoutLive() {
    const int offset = verticalScrollBar()->value();
    const int from = offset - kOverscan;
    const int to = offset + viewport()->height() + kOverscan;
    // The first entry that ends below `from`.
    const auto first = std::upper_bound(tops_.begin(), tops_.end(), from);
    // One step back from the first top beyond `from` is the entry that covers it. With tops 0,
    // 150, 300 and `from` 160 the search stops at 2, so begin is 1. Near the top `from` is
    // negative, the result is -1 and is raised to 0.
    int begin = int(first - tops_.begin()) - 1;
    begin = std::max(begin, 0);
    // The end is exclusive. An empty list gives begin and end 0, and the loop below then drops
    // every live widget.
    int end = begin;
    while (end < entries_.size() && tops_[end] < to) ++end;

    for (auto it = live_.begin(); it != live_.end();) {
        if (it->first < begin || it->first >= end) {
            it->second->hide();
            it->second->deleteLater();
            it = live_.erase(it);
        } else {
            ++it;
        }
    }
    const int width = viewport()->width();
    for (int i = begin; i < end; ++i) {
        // The lookup inserts a null pointer for a position without a widget, and the reference
        // lets the factory's result fill that slot directly.
        QWidget*& w = live_[i];
        if (!w) {
            w = factory_(entries_[i], viewport());
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            w->show();
        }
        w->setGeometry(0, tops_[i] - offset, width, entries_[i].height);
    }
}

}  // namespace md
