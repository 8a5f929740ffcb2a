// What one measure says about playing order and its attributes, read in one
// walk so the reader visits each measure's subtree once however often the
// measure is played. Nodes point into the caller's document.
#pragma once
#include <optional>
#include <pugixml.hpp>
#include <vector>

#include "features/playback/timeline/midi_generator.h"

namespace md {

struct MeasureMarks {
    bool forwardRepeat = false;
    std::optional<int> backwardRepeatTimes;
    std::optional<std::vector<int>> endingNumbers;
    bool closesEnding = false;  // an ending of type "stop" or "discontinue"
    MeasureJump jump = MeasureJump::none;
    bool segno = false;
    bool coda = false;
    pugi::xml_node divisions;  // first "divisions" descendant
    pugi::xml_node key;        // first "key" descendant
};

MeasureMarks scanMeasure(pugi::xml_node measure);

// The two halves of scanMeasure, for readers that walk the subtree themselves:
// the barline tests, and what one descendant element adds.
MeasureMarks barlineMarks(pugi::xml_node measure);
void markDescendant(MeasureMarks& marks, pugi::xml_node element);
// What a measure nested inside `outer` found among its descendants, added to
// `outer` as if `outer` had met those elements after its own earlier ones.
void mergeDescendantMarks(MeasureMarks& outer, const MeasureMarks& inner);

// The walk over already scanned measures.
std::vector<int> unfoldMeasureOrder(const std::vector<MeasureMarks>& marks);

}  // namespace md
