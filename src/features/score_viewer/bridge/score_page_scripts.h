// Statements run in the score page by the views that take pictures of it.
#pragma once

namespace md {

// Hides what the page shows around the score (the piano, the loading and
// error overlays) and removes the add-page button: a picture of the score
// alone. Statements, to be wrapped in a function by the caller.
inline constexpr char kHideScorePageChromeJs[] = R"JS(
  for (const id of ["piano-container", "loading-overlay", "error-overlay"]) {
    const el = document.getElementById(id);
    if (el) el.style.display = "none";
  }
  const add = document.getElementById("add-page-container");
  if (add) add.remove();
)JS";

}  // namespace md
