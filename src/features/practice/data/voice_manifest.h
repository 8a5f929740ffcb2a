// The coach's lines as the manifest lists them: personas in manifest order,
// each with its lines per bucket key ("great", "wrong_note", ...).
#pragma once
#include <QByteArray>
#include <QString>
#include <map>
#include <vector>

namespace md {

struct VoiceLine {
    QString text;  // shown on screen
    QString file;  // audio file name inside "assets/voice/"
    bool operator==(const VoiceLine&) const = default;
};

struct VoiceCharacter {
    QString id;
    std::map<QString, std::vector<VoiceLine>> buckets;
};

using VoiceCharacters = std::vector<VoiceCharacter>;

// Reads the manifest's JSON into `into`, character by character (a repeated
// id replaces the earlier lines in place). Throws AppError on bad JSON or a
// value of the wrong type; the characters read before it stay in `into`.
void readVoiceManifest(const QByteArray& json, VoiceCharacters& into);

}  // namespace md
