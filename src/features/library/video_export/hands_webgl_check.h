// Whether the hands page can draw here: it needs WebGL, which a web engine
// without a GPU (or one that refuses a software OpenGL) does not give. Asked
// of the hands page itself in a small view nobody sees, once per run.
#pragma once
#include <QString>
#include <chrono>
#include <optional>

#include "core/async.h"

namespace md {

// Shown where the hands were asked for and cannot be drawn.
inline const QString kHandsNoWebGlMessage = QStringLiteral(
    "The hands cannot be drawn here: this computer's web engine has no WebGL "
    "(3D graphics), so the video is made without them.");

struct HandsWebGlCheck {
    QString pageAsset = QStringLiteral("assets/three_hands/index.html");
    std::chrono::milliseconds readyTimeout{20000};

    // False when the page has no WebGL; true when it has, or did not answer
    // in time (then nothing is kept). The first answer is kept for the run.
    Task<bool> handsCanBeDrawn() const;
    // The kept answer, none before the first.
    static std::optional<bool> known();
    static void forget();
};

}  // namespace md
