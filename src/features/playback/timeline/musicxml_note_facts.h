// What a MusicXML "note" element holds, gathered in one pass over its
// children: rest, grace, chord, tie, pitch, staff, notations.
#pragma once
#include <pugixml.hpp>
#include <optional>
#include <string>
#include <vector>

namespace md::musicxml_internal {

// What a "note" element holds, gathered in one pass over its children.
struct NoteFacts {
    bool rest = false, grace = false, chord = false, fermata = false, arpeggiate = false;
    bool tieStart = false, tieStop = false;
    int len = 0;
    pugi::xml_node pitch, staff, voice;
    std::optional<int> finger;
    bool staccatissimo = false, staccato = false, detachedLegato = false;
    bool strongAccent = false, accent = false;
    std::vector<pugi::xml_node> ornaments;
};

NoteFacts readNote(pugi::xml_node note, std::string& scratch);

}  // namespace md::musicxml_internal
