// What the scheduler reads directly from a MusicXML text at load: the tempo
// to unfold at, the metronome's bar length and the opening key.
#pragma once
#include <QString>
#include <optional>
#include <pugixml.hpp>

namespace md {

struct ScoreKey {
    std::optional<int> fifths;
    std::optional<QString> mode;
};

// 40..240; 80 when the score names no usable tempo.
int detectTempo(const QString& musicXml);
// 1..16; 4 when the score names no usable time signature.
int detectBeatsPerMeasure(const QString& musicXml);
// The first "key" element; both empty without one.
ScoreKey detectKey(const QString& musicXml);

// The same from a document already parsed (pugixml's default options).
int detectTempo(const pugi::xml_document& doc);
int detectBeatsPerMeasure(const pugi::xml_document& doc);
ScoreKey detectKey(const pugi::xml_document& doc);

}  // namespace md
