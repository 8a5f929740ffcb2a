// One walk over a MusicXML document: its parts, their measures and what
// each measure holds, and the tempo and key looked up document-wide.
#pragma once
#include <pugixml.hpp>
#include <optional>
#include <string>
#include <vector>

#include "features/playback/timeline/measure_marks.h"

namespace md::musicxml_internal {

struct PartFacts {
    pugi::xml_node node;
    std::vector<pugi::xml_node> measures;
    std::vector<MeasureMarks> marks;
};

struct DocumentFacts {
    std::vector<PartFacts> parts;
    std::optional<double> soundTempo;
    std::optional<double> metronomeTempo;
    pugi::xml_node key;
};

// One walk over the whole document gathers what is looked up document-wide
// and what each measure holds, so no subtree is walked twice.
DocumentFacts scanDocument(const pugi::xml_document& doc, std::string& scratch);

}  // namespace md::musicxml_internal
