// Tempo marks in MusicXML: a "sound" element's tempo and a metronome mark's
// "per-minute", as the document scan and the score reader both read them.
#pragma once
#include <pugixml.hpp>
#include <optional>
#include <string>

#include "features/playback/timeline/number_reading.h"
#include "features/playback/timeline/xml_lookup.h"

namespace md::musicxml_internal {

using numbers::toNumber;

// Tempo from the "per-minute" child of a metronome mark.
inline std::optional<double> metronomeTempo(pugi::xml_node metronome, std::string& scratch) {
    pugi::xml_node perMinute = xml::child(metronome, "per-minute");
    if (!perMinute) return std::nullopt;
    auto v = toNumber(xml::text(perMinute, scratch));
    if (v && *v > 0) return v;
    return std::nullopt;
}

inline std::optional<double> soundTempo(pugi::xml_node sound) {
    pugi::xml_attribute a = sound.attribute("tempo");
    if (!a) return std::nullopt;
    auto v = toNumber(a.value());
    if (v && *v > 0) return v;
    return std::nullopt;
}

// A tempo mark in a "direction" or "sound" element.
inline std::optional<double> readTempo(pugi::xml_node element, std::string& scratch) {
    if (pugi::xml_node sound = xml::selfOrFirstDescendant(element, "sound"))
        if (auto t = soundTempo(sound)) return t;
    if (pugi::xml_node metronome = xml::selfOrFirstDescendant(element, "metronome"))
        return metronomeTempo(metronome, scratch);
    return std::nullopt;
}

}  // namespace md::musicxml_internal
