// The handlers a score page needs when it is opened out of sight to take
// pictures of a score: its readiness, the end of a load (the title comes
// last) and its log lines; what a user would click is ignored.
#pragma once
#include <QString>
#include <memory>

#include "features/score_viewer/bridge/js_bridge.h"
#include "features/score_viewer/bridge/page_signal.h"

namespace md {

JsHandlerTable picturePageHandlers(std::shared_ptr<PageSignal> ready,
                                   std::shared_ptr<PageSignal> loaded, const QString& component);

}  // namespace md
