// What the training screen's pieces share: the name its log lines carry and
// the prefix of an academy lesson's score id.
#pragma once
#include <QString>

namespace md::training_screen_detail {

inline const QString kAcademyPrefix = QStringLiteral("academy:");
inline constexpr const char* kComponent = "Training";

}  // namespace md::training_screen_detail
