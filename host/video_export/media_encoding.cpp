// The host's side of the media library's entry.
#include "core/media_library.h"
#include "video_export/media_encoding_entry.h"

namespace md::host {

const MediaEncodingEntry& mediaEncoding() {
    return mediaEntry<MediaEncodingEntry>(kMediaEncodingEntry);
}

}  // namespace md::host
