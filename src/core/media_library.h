// The media library: decoding audio and encoding video with ffmpeg, whose
// seventy-odd libraries would otherwise load at every start (about 0.07 s
// before the first frame). It is loaded, from beside this library, the first
// time something of it is asked for. Any thread.
#pragma once
#include <QString>

namespace md {

// The file name the build gives the media library.
inline constexpr char kMediaLibraryFile[] = "libmelodrift_media.so";

// The address of `name` in the media library, loading it if need be; throws
// AppError when it cannot be loaded or lacks the name.
const void* mediaLibrarySymbol(const char* name);

template <class Entry>
const Entry& mediaEntry(const char* name) {
    return *static_cast<const Entry*>(mediaLibrarySymbol(name));
}

}  // namespace md
