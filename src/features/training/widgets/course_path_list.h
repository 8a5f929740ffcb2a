// A lazily built vertical list: every entry has a known height, and only
// the entries within about half a screen of the viewport exist as widgets.
// An entry whose value is unchanged keeps its widget across updates (its
// animations run on). The viewport is transparent, so whatever lies below
// shows through and stays put while the entries scroll.
#pragma once
#include <QAbstractScrollArea>
#include <QList>
#include <functional>
#include <map>

#include "features/training/data/course_path.h"

namespace md {

struct PathEntry {
    PathItem item;
    bool selected = false;
    int height = 0;
    bool operator==(const PathEntry&) const = default;
};

class CoursePathList : public QAbstractScrollArea {
public:
    using Factory = std::function<QWidget*(const PathEntry& entry, QWidget* parent)>;
    static constexpr int kOverscan = 400;  // pixels built beyond each edge

    explicit CoursePathList(Factory factory, QWidget* parent = nullptr);

    void setEntries(QList<PathEntry> entries);
    const QList<PathEntry>& entries() const { return entries_; }
    // The widgets that exist now, by entry position.
    QList<QWidget*> liveWidgets() const;
    QWidget* widgetAt(int position) const;
    int contentHeight() const { return total_; }
    // Top of an entry in content coordinates.
    int entryTop(int position) const { return tops_.value(position); }

protected:
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* e) override;

private:
    void updateRange();
    void layoutLive();

    Factory factory_;
    QList<PathEntry> entries_;
    QList<int> tops_;
    int total_ = 0;
    std::map<int, QWidget*> live_;
};

}  // namespace md
