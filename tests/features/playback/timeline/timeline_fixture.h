// Tiny MusicXML builders and event lookups shared by the timeline tests.
#pragma once
#include <string>
#include <vector>

#include "features/playback/timeline/midi_generator.h"

namespace md::test {

// A partwise score with one part holding the given measures' inner markup.
inline std::string onePart(const std::vector<std::string>& measures, const std::string& before = "") {
    std::string s = "<score-partwise>" + before + "<part id=\"P1\">";
    for (size_t i = 0; i < measures.size(); ++i)
        s += "<measure number=\"" + std::to_string(i + 1) + "\">" + measures[i] + "</measure>";
    return s + "</part></score-partwise>";
}

// A pitched note: step and octave, duration in divisions, extra children.
inline std::string note(const std::string& step, int octave, int duration, const std::string& extra = "",
                        const std::string& afterPitch = "") {
    return "<note>" + extra + "<pitch><step>" + step + "</step><octave>" + std::to_string(octave) +
           "</octave></pitch>" + "<duration>" + std::to_string(duration) + "</duration>" + afterPitch +
           "</note>";
}

inline std::string rest(int duration) {
    return "<note><rest/><duration>" + std::to_string(duration) + "</duration></note>";
}

inline std::string tempo(double bpm) {
    return "<direction><sound tempo=\"" + std::to_string(bpm) + "\"/></direction>";
}

inline std::vector<NoteEvent> sounding(const std::vector<NoteEvent>& events) {
    std::vector<NoteEvent> out;
    for (const auto& e : events)
        if (!e.isRest) out.push_back(e);
    return out;
}

}  // namespace md::test
