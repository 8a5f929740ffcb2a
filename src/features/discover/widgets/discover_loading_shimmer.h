// Placeholders shown while a page of the catalogue loads: grey-beige cards
// or rows in the shape of the catalogue's own, under a sweeping band.
#pragma once
#include <QWidget>

namespace md {

class DiscoverGridCardShimmer : public QWidget {
    Q_OBJECT
public:
    explicit DiscoverGridCardShimmer(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

class DiscoverListTileShimmer : public QWidget {
    Q_OBJECT
public:
    explicit DiscoverListTileShimmer(bool isLast, QWidget* parent = nullptr);
    bool hasSeparator() const { return !isLast_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool isLast_;
};

class DiscoverLoadingShimmer : public QWidget {
    Q_OBJECT
public:
    DiscoverLoadingShimmer(bool isGrid, int itemCount, QWidget* parent = nullptr);
    bool isGrid() const { return isGrid_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool isGrid_;
};

}  // namespace md
