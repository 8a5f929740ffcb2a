// Dynamics, hairpins and ornaments of the MusicXML reader.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>

#include "features/playback/timeline/midi_generator.h"
#include "features/playback/timeline/number_reading.h"
#include "features/playback/timeline/xml_lookup.h"

namespace md {
namespace {

struct Mark {
    const char* name;
    int velocity;
};
constexpr Mark kMarks[] = {{"ppp", 30}, {"pp", 45}, {"p", 60},   {"mp", 70}, {"mf", 85},
                           {"f", 100},  {"ff", 115}, {"fff", 127}, {"sfz", 120}};

// Matches a dynamics mark whatever its case. A name of eight or more characters would overflow the
// buffer and cannot be in the table, so it is turned away before the copy, which includes the
// terminating zero.
std::optional<int> markVelocity(const char* name) {
    char lower[8];
    size_t len = std::strlen(name);
    if (len >= sizeof lower) return std::nullopt;
    for (size_t i = 0; i <= len; ++i) lower[i] = char(std::tolower((unsigned char)name[i]));
    for (const Mark& m : kMarks)
        if (std::strcmp(m.name, lower) == 0) return m.velocity;
    return std::nullopt;
}

int clampVelocity(double v) { return std::clamp(numbers::roundToInt(v), 0, 127); }

// Each onset is computed from the first rather than by adding up, so rounding errors don't build.
// The count divides the duration and must be above zero.
std::vector<OrnamentNote> evenRun(int count, double onset, double duration,
                                  const std::function<int(int)>& pitchAt) {
    std::vector<OrnamentNote> out;
    out.reserve(size_t(count));
    const double each = duration / count;
    for (int k = 0; k < count; ++k) out.push_back({each, pitchAt(k), onset + k * each});
    return out;
}

}  // namespace

// A number on the first sound element wins over written marks. A missing, unreadable or negative
// number falls through to the marks, where the first known name decides.
std::optional<int> MidiGenerator::_parseDynamicsFromElement(pugi::xml_node element) {
    if (pugi::xml_node sound = xml::selfOrFirstDescendant(element, "sound")) {
        if (pugi::xml_attribute a = sound.attribute("dynamics")) {
            auto value = numbers::toNumber(a.value());
            // The number is a percentage of the top velocity: 70 gives 88.9, hence 89, and
            // anything above 100 ends at 127.
            if (value && *value >= 0) return clampVelocity(*value * 1.27);
        }
    }
    pugi::xml_node dynamics = xml::selfOrFirstDescendant(element, "dynamics");
    if (!dynamics) return std::nullopt;
    for (pugi::xml_node c = dynamics.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (auto v = markVelocity(c.name())) return v;
    }
    return std::nullopt;
}

// Ramps velocities across each hairpin, from event `first` on. Spans are applied in turn, so a
// later one that overlaps starts from velocities already changed by an earlier one.
void MidiGenerator::_applyWedges(std::vector<NoteEvent>& events, size_t first,
                                 const std::vector<WedgeSpan>& spans) {
    if (spans.empty() || first >= events.size()) return;
    // Sounding events ordered by onset, so each span finds its notes by search.
    std::vector<size_t> byStart;
    // NaN onsets are left out because they would break the ordering that the sort and the search
    // rely on.
    for (size_t i = first; i < events.size(); ++i)
        if (!events[i].isRest && !std::isnan(events[i].start)) byStart.push_back(i);
    std::stable_sort(byStart.begin(), byStart.end(),
                     [&](size_t a, size_t b) { return events[a].start < events[b].start; });
    std::vector<size_t> covered;
    for (const WedgeSpan& span : spans) {
        // The small margin keeps notes on the span's very edges despite rounding in their times.
        const double lo = span.start - 0.000001, hi = span.stop + 0.000001;
        auto it = std::lower_bound(byStart.begin(), byStart.end(), lo,
                                   [&](size_t i, double t) { return events[i].start < t; });
        covered.clear();
        for (; it != byStart.end() && events[*it].start <= hi; ++it)
            if (events[*it].start >= lo) covered.push_back(*it);
        if (covered.empty()) continue;
        std::sort(covered.begin(), covered.end());  // reading order
        // The ramp starts from the first covered note in reading order, and the other notes' own
        // velocities are overwritten. From 80, a crescendo aims at 120 and gives 100 halfway; any
        // other type aims at 44.
        const double base = events[covered.front()].velocity;
        const double target =
            std::clamp(span.type == "crescendo" ? base * 1.5 : base * 0.55, 0.0, 127.0);
        const double length = span.stop - span.start;
        for (size_t i : covered) {
            // A span with no length has no slope to follow, so its notes take the full target.
            double fraction = 1;
            if (length > 0.000000001)
                fraction = std::clamp((events[i].start - span.start) / length, 0.0, 1.0);
            events[i].velocity = clampVelocity((target - base) * fraction + base);
        }
    }
}

std::vector<OrnamentNote> MidiGenerator::_threeNoteOrnament(int main, int auxiliary, double onset,
                                                            double duration) {
    // The two short notes take a quarter of the duration each, at most 0.09, and the last takes
    // the rest. A duration of 0.2 splits into 0.05, 0.05 and 0.1; a duration of 1 into 0.09, 0.09
    // and 0.82.
    const double g = std::clamp(0.25 * duration, 0.0, 0.09);
    double last = duration - 2 * g;
    if (!(last > 0)) last = g;
    return {{g, main, onset}, {g, auxiliary, onset + g}, {last, main, onset + 2 * g}};
}

// The first ornament that can be expanded decides and later ones are ignored. No result means that
// the note has no such ornament, or that its duration is zero, negative or NaN.
std::optional<std::vector<OrnamentNote>> MidiGenerator::_expandOrnament(
    const std::vector<pugi::xml_node>& ornaments, int midi, double onset, double duration,
    double spq) {
    if (!(duration > 0)) return std::nullopt;
    std::string scratch;
    for (pugi::xml_node o : ornaments) {
        const char* name = o.name();
        if (std::strcmp(name, "trill-mark") == 0) {
            double raw = std::floor(duration / 0.09);
            // The cap is compared as a double, before the cast, so a huge duration cannot overflow
            // the int. An odd count drops by one so that the trill ends on the upper note: 0.5
            // gives 5, then 4 notes of 0.125.
            int n = raw >= kMaxOrnamentNotes ? kMaxOrnamentNotes : std::max(2, int(raw));
            if (n % 2 == 1) --n;
            return evenRun(n, onset, duration, [&](int k) { return k % 2 == 0 ? midi : midi + 2; });
        }
        if (std::strcmp(name, "mordent") == 0) return _threeNoteOrnament(midi, midi - 2, onset, duration);
        if (std::strcmp(name, "inverted-mordent") == 0)
            return _threeNoteOrnament(midi, midi + 2, onset, duration);
        if (std::strcmp(name, "turn") == 0) {
            const int seq[] = {midi + 2, midi, midi - 2, midi};
            return evenRun(4, onset, duration, [&](int k) { return seq[k]; });
        }
        if (std::strcmp(name, "inverted-turn") == 0) {
            const int seq[] = {midi - 2, midi, midi + 2, midi};
            return evenRun(4, onset, duration, [&](int k) { return seq[k]; });
        }
        if (std::strcmp(name, "tremolo") == 0) {
            const char* type = o.attribute("type").value();
            // Tremolos of these two types are not expanded here, but an ornament after them still
            // can be.
            if (std::strcmp(type, "start") == 0 || std::strcmp(type, "stop") == 0) continue;
            // MusicXML allows 0..8 marks; beyond that a file could ask for
            // an astronomically fine stroke.
            const int marks = std::clamp(numbers::toInt(xml::text(o, scratch)).value_or(3), 0, 8);
            // Each mark halves the stroke. With spq at 0.5 and 3 marks it is 0.5 / 32 = 0.015625,
            // so a duration of 0.5 asks for 32 notes.
            const double stroke = spq / std::ldexp(1.0, marks + 2);
            const double raw = std::round(duration / stroke);
            // The negated test also sends NaN and infinity, as from an spq of zero, to the cap
            // instead of into the cast.
            const int n = !(raw < kMaxOrnamentNotes) ? kMaxOrnamentNotes : std::max(2, int(raw));
            return evenRun(n, onset, duration, [&](int) { return midi; });
        }
    }
    return std::nullopt;
}

}  // namespace md
