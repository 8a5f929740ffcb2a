// Statements run in the score page by the views that take pictures of it.
#pragma once
#include <QString>

namespace md {

// Hides what the page shows around the score (the piano, the loading and
// error overlays, the scroll bars) and removes the add-page button: a picture
// of the score alone. Statements; see hidingScorePageChrome.
inline constexpr char kHideScorePageChromeJs[] = R"JS(
  if (!document.getElementById("md-no-scrollbars")) {
    const style = document.createElement("style");
    style.id = "md-no-scrollbars";
    style.textContent = "::-webkit-scrollbar { display: none; width: 0; height: 0; }";
    document.head.appendChild(style);
  }
  for (const id of ["piano-container", "loading-overlay", "error-overlay"]) {
    const el = document.getElementById(id);
    if (el) el.style.display = "none";
  }
  const add = document.getElementById("add-page-container");
  if (add) add.remove();
)JS";

// A script that hides the page's surroundings, then runs `then`
// (statements; a `return` among them gives the script's value).
inline QString hidingScorePageChrome(const char* then) {
    return QStringLiteral("(function () {") + QString::fromUtf8(kHideScorePageChromeJs) +
           QString::fromUtf8(then) + QStringLiteral("})()");
}

}  // namespace md
