// Colours of the score screen's dark controls.
#pragma once
#include <QColor>

namespace md::ViewerPalette {

inline const QColor accent{0xF3, 0xC9, 0x69};
inline const QColor panel{0x0A, 0x14, 0x22};    // panels, sheets, selected segments
inline const QColor box{0x10, 0x1D, 0x31};      // control boxes and menus
inline const QColor outline{0x1E, 0x2E, 0x48};  // outlines, rules, dividers
inline const QColor grey{0x9C, 0xA3, 0xAF};
inline const QColor darkText{0x06, 0x0D, 0x18};
inline const QColor keyboardGrey{0x5C, 0x64, 0x70};

}  // namespace md::ViewerPalette
