// The server's engines for separation and transcription, with the wire
// strings the server receives and the preferences that choose them.
#pragma once
#include <QString>

namespace md {

enum class StemModel { htdemucs, htdemucs6s };
enum class StemSplitProvider { demucs };
enum class TranscriptionProvider { basicPitch, pianoTranscription };
enum class TranscriptionEngraver { music21, musescore, musescoreRaw, midi2abc };

QString toWireString(StemModel model);
QString toWireString(StemSplitProvider provider);
QString toWireString(TranscriptionProvider provider);
QString toWireString(TranscriptionEngraver engraver);

// "StemModel.htdemucs6s" and the like.
QString textForm(StemModel model);
QString textForm(TranscriptionProvider provider);
QString textForm(TranscriptionEngraver engraver);

// "basic-pitch" gives basicPitch; anything else pianoTranscription.
TranscriptionProvider transcriptionProviderFromWire(const QString& text);
// A known wire string gives its engraver; anything else musescoreRaw.
TranscriptionEngraver transcriptionEngraverFromWire(const QString& text);

inline const QString kTranscriptionProviderPref = QStringLiteral("transcription_provider");
inline const QString kTranscriptionEngraverPref = QStringLiteral("transcription_engraver");

}  // namespace md
