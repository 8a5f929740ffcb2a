// Whether the stored "has_completed_onboarding" preference says the first-run
// flow is done: only a stored true counts (absent or any other type is not).
#pragma once
#include <QVariant>

namespace md {

inline bool onboardingCompleted(const QVariant& pref) { return pref.typeId() == QMetaType::Bool && pref.toBool(); }

}  // namespace md
