// The flow's log component, shared by the pieces of OnboardingFlow.
#pragma once
#include <QString>

#include "core/log.h"

namespace md::onboarding_flow_internal {

inline const QString kComponent = QStringLiteral("Onboarding");

inline void logLine(const QString& text) {
    log::write(kComponent, text);
}

}  // namespace md::onboarding_flow_internal
