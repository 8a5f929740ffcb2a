// A sheet that rises from the bottom on narrow windows and becomes a centred
// dialog (at most 480 wide) on wide ones. Both close on a tap outside.
#pragma once
#include <QColor>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/async.h"

namespace md {

struct SheetShape {
    double topLeft = 0, topRight = 0, bottomLeft = 0, bottomRight = 0;
    bool operator==(const SheetShape&) const = default;
};

// The dialog's corners: 16 all round without a shape; a bottom-sheet shape
// (square bottom, a rounded top) takes its top-left radius on every corner;
// any other shape stays as it is.
SheetShape dialogShapeFor(const std::optional<SheetShape>& shape);

// Content that may refuse to be dismissed by the user (a tap outside, a
// drag down) while it is busy; closing it through SheetClose still works.
class DismissGuard {
public:
    virtual ~DismissGuard() = default;
    virtual bool canDismiss() const = 0;
};

// Closes the sheet with a value.
using SheetClose = std::function<void(QVariant)>;
using SheetBuilder = std::function<QWidget*(QWidget* parent, SheetClose close)>;

struct SheetOptions {
    std::optional<QColor> background;
    bool isScrollControlled = false;
    std::optional<SheetShape> shape;
    // A card of a screen: centred at every width, at most `maxWidth` wide,
    // over a barrier of its own colour (54 % black by default).
    bool alwaysCentred = false;
    int maxWidth = 480;
    std::optional<QColor> barrier;
};

// Composes `surface` above every plain widget of its window (a view with
// alpha over painted widgets). It would lie over sheets too, so it stays
// hidden while a sheet is open in that window.
void composeAboveWindow(QWidget* surface);

// Completes with the value the sheet was closed with (invalid when dismissed).
Task<QVariant> showAdaptiveBottomSheet(QWidget* context, SheetBuilder builder,
                                       SheetOptions options = {});

}  // namespace md
