// One song on the practice path: a 72 x 64 tile (gold with a note when
// open, grey-beige with a lock when locked), the title and subtitle below,
// and the callout when it is the selected open song. The whole column is
// shifted sideways by the path's swing; a locked tap shakes it for 350 ms.
#pragma once
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "features/discover/data/catalog_models.h"

namespace md {

class NodeCallout;
class Tappable;

struct CourseSongNodeParams {
    CatalogSong song;
    int index = 0;
    bool isLocked = false;
    bool isSelected = false;
    bool isWide = false;
    std::function<void()> onSelect;
    std::function<void()> onStart;
    std::function<void()> onLockedTap;
};

class CourseSongNode : public QWidget {
public:
    static constexpr int kTileWidth = 72;
    static constexpr int kTileHeight = 64;
    static constexpr int kHeight = 150;  // tile, texts and the space around them
    // The node's height on the path, with its callout when it shows one.
    static int heightFor(bool showsCallout, bool isWide);

    explicit CourseSongNode(CourseSongNodeParams params, QWidget* parent = nullptr);

    // Restarts the shake from 0.
    void shake();
    // A tap on the tile or the texts.
    void tap();

    const CourseSongNodeParams& params() const { return params_; }
    // The subtitle shown: the song's subtitle, else its difficulty.
    QString subtitleText() const;
    NodeCallout* callout() const { return callout_; }
    Tappable* tile() const { return tile_; }
    // The column's sideways shift from the centre, shake included.
    double currentShift() const;
    bool isShaking() const { return shake_.state() == QAbstractAnimation::Running; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void place();

    CourseSongNodeParams params_;
    QWidget* column_ = nullptr;
    Tappable* tile_ = nullptr;
    NodeCallout* callout_ = nullptr;
    QVariantAnimation shake_;
};

}  // namespace md
