/*
 * Defines the members that need AudioImportState as a complete type, plus the candidate's link,
 * which is built from its video id.
 */
#include "features/audio_import/data/models/audio_import_state.h"

#include <QUrl>
#include <QUrlQuery>

#include "features/audio_import/data/link/link_rules.h"

namespace md {

AudioImportError::AudioImportError(QString text, AudioImportState before)
    : message(std::move(text))
    , previous(std::make_shared<const AudioImportState>(std::move(before))) {}

// Compares the earlier states themselves; a defaulted operator would compare the shared_ptr
// addresses, and errors built separately from equal states would differ.
bool AudioImportError::operator==(const AudioImportError& other) const {
    return message == other.message && *previous == *other.previous;
}

QString YouTubeCandidate::watchUrl() const {
    return canonicalWatchUrl(videoId);
}

}  // namespace md
