// The shell's frame for a window width and a view.
#pragma once
#include <QWidget>

#include "routing/shell_view.h"
#include "shared/utils/responsive.h"

namespace md {

enum class SidebarMode { none, compact, expanded };
struct ShellFrame {
    SidebarMode sidebar = SidebarMode::none;
    bool bottomBar = false;  // the narrow layout's bar with its round import button
    bool operator==(const ShellFrame&) const = default;
};
ShellFrame shellFrameFor(double width, ShellView view);
inline constexpr int kSidebarExpandedWidth = 248;
inline constexpr int kSidebarCompactWidth = 76;

}  // namespace md
