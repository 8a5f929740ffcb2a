// The academy's application-wide holders: the curriculum (requested on its
// first read by a new REST client) and the progress (read from the
// preferences when first used). Installing them also lets the practice
// session read the curriculum and record finished lessons.
#pragma once
#include "features/academy/providers/academy_curriculum_notifier.h"
#include "features/academy/providers/academy_progress_notifier.h"

namespace md {

AcademyCurriculumNotifier& academyCurriculum();
AcademyProgress& academyProgress();
// Hands both to the practice session's academy links.
void installAcademyProviders();

}  // namespace md
