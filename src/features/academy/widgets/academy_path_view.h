// The academy's scrolling path. Each section group keeps its banner pinned
// at the top of the view while the group's nodes pass beneath it; the next
// group's banner pushes it out. The view bounces at neither end (desktop
// scrolling) and animates to a node on request.
#pragma once
#include <QPointer>
#include <QScrollArea>
#include <QVariantAnimation>
#include <vector>

namespace md {

class AcademySectionBanner;

class PinnedSectionGroup : public QWidget {
public:
    static constexpr int kGapAfterBanner = 12;
    static constexpr int kGapAfterNodes = 20;
    PinnedSectionGroup(AcademySectionBanner* banner, const std::vector<QWidget*>& nodes,
                       QWidget* parent = nullptr);
    AcademySectionBanner* banner() const { return banner_; }
    // Places the banner for a view whose top lies `viewTop` below the
    // group's top (negative while the group is further down).
    void pin(int viewTop);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    AcademySectionBanner* banner_;
    int viewTop_ = 0;
};

class AcademyPathView : public QScrollArea {
public:
    static constexpr int kScrollMs = 600;
    explicit AcademyPathView(QWidget* parent = nullptr);

    // Puts new content in; the scroll position is kept where it can be.
    void setContent(QWidget* content, std::vector<PinnedSectionGroup*> groups);
    void jumpToTop();
    void animateTo(int value);
    bool isAnimating() const;
    int scrollValue() const;
    int scrollMaximum() const;
    const std::vector<PinnedSectionGroup*>& groups() const { return groups_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void pinBanners();

    std::vector<PinnedSectionGroup*> groups_;
    QVariantAnimation* scroll_;
};

}  // namespace md
