// Rules that keep screens consistent between narrow and wide windows: the
// width classes, the shell's frame for a width, keyboard heights, and a back
// action that never leaves the navigator empty.
#pragma once
#include <QWidget>

#include "routing/shell_view.h"

namespace md {

inline constexpr double kWideFrom = 720;       // narrow below, wide from here
inline constexpr double kExpandedFrom = 1080;  // the sidebar is expanded from here

enum class WidthClass { narrow, wide };
// A width that is not a number counts as narrow.
WidthClass widthClassFor(double width);

enum class SidebarMode { none, compact, expanded };
struct ShellFrame {
    SidebarMode sidebar = SidebarMode::none;
    bool bottomBar = false;  // the narrow layout's bar with its round import button
    bool operator==(const ShellFrame&) const = default;
};
ShellFrame shellFrameFor(double width, ShellView view);
inline constexpr int kSidebarExpandedWidth = 248;
inline constexpr int kSidebarCompactWidth = 76;

// 18 % of the available height, kept within 90 and 220.
double getKeyboardHeightForViewport(double availableHeight);
// 160 when the window's shorter side is at least 600, else 100.
double keyboardHeightFor(QSize windowSize);
double keyboardHeight(const QWidget* context);

// Back when the navigator can go back; otherwise to "/library" (nothing on
// the library itself).
void appBack(const QWidget* context);

}  // namespace md
