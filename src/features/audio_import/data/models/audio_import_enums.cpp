/*
 * Maps the engine enums to the strings sent to the server and to their "Type.value" text forms,
 * and reads providers and engravers back from the wire. Engravers go through two tables indexed by
 * the enum's value, while the two-valued enums use a plain either-or test. Reading back never
 * fails, because unknown text falls to a default.
 */
#include "features/audio_import/data/models/audio_import_enums.h"

namespace md {
namespace {
// Both tables follow the order of TranscriptionEngraver: value 2 is "musescore-raw" on the wire
// and "musescoreRaw" in the text form. Reordering the enum alone would send the wrong engraver.
const char* const kEngraverWire[] = {"music21", "musescore", "musescore-raw", "midi2abc"};
const char* const kEngraverNames[] = {"music21", "musescore", "musescoreRaw", "midi2abc"};
}  // namespace

QString toWireString(StemModel model) {
    return model == StemModel::htdemucs ? QStringLiteral("htdemucs")
                                        : QStringLiteral("htdemucs_6s");
}
QString toWireString(StemSplitProvider) {
    // The argument only selects the overload, as the enum has a single value.
    return QStringLiteral("demucs");
}
QString toWireString(TranscriptionProvider provider) {
    return provider == TranscriptionProvider::basicPitch ? QStringLiteral("basic-pitch")
                                                         : QStringLiteral("piano-transcription");
}
QString toWireString(TranscriptionEngraver engraver) {
    return QString::fromLatin1(kEngraverWire[int(engraver)]);
}

QString textForm(StemModel model) {
    return model == StemModel::htdemucs ? QStringLiteral("StemModel.htdemucs")
                                        : QStringLiteral("StemModel.htdemucs6s");
}
QString textForm(TranscriptionProvider provider) {
    return provider == TranscriptionProvider::basicPitch
               ? QStringLiteral("TranscriptionProvider.basicPitch")
               : QStringLiteral("TranscriptionProvider.pianoTranscription");
}
QString textForm(TranscriptionEngraver engraver) {
    return QStringLiteral("TranscriptionEngraver.") +
           QString::fromLatin1(kEngraverNames[int(engraver)]);
}

TranscriptionProvider transcriptionProviderFromWire(const QString& text) {
    return text == QLatin1String("basic-pitch") ? TranscriptionProvider::basicPitch
                                                : TranscriptionProvider::pianoTranscription;
}

TranscriptionEngraver transcriptionEngraverFromWire(const QString& text) {
    // The 4 is the table length. The match is exact and case-sensitive, and the index found is the
    // enum value, so "midi2abc" at index 3 gives midi2abc.
    for (int i = 0; i < 4; ++i)
        if (text == QLatin1String(kEngraverWire[i])) return static_cast<TranscriptionEngraver>(i);
    return TranscriptionEngraver::musescoreRaw;
}

}  // namespace md
