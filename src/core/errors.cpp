/*
 * Prefers an AppError's own message; other exceptions have what() read as UTF-8.
 */
#include "core/errors.h"

namespace md {
QString errorText(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppError*>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}
}  // namespace md
