// Hands the lower layers what they need from above: the router its pages
// (shell, splash, login and the placeholders), the REST client the user's
// ID token, and the viewer its exporter and video export sheet. Runs first
// at start-up, before anything builds a page or sends a request; test
// programs run it in their main for the same wiring.
#pragma once

namespace md {
void linkLayers();
}
