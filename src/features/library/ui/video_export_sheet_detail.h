// What the video export sheet's pieces share: the name their log lines carry
// and the accent its cards, toggle, spinner and cropper are drawn in.
#pragma once
#include <QColor>

#include "features/library/ui/video_export_sheet.h"

namespace md::video_export_sheet_detail {

inline constexpr char kLog[] = "VideoExportSheet";

inline QColor accent() {
    return QColor::fromRgba(kVideoSheetAccent);
}

}  // namespace md::video_export_sheet_detail
