/*
 * Works out the order in which a part's measures are played, following repeat barlines, numbered
 * endings and jumps such as da capo. Each measure is first reduced to a MeasureMarks: barline
 * facts come from its direct barline children, the rest from a walk over its descendants in
 * document order. The unfolding then reads only those marks, so a measure played several times is
 * not scanned again. It moves a cursor over the measures and appends an index for each one played,
 * so the result can repeat or omit indexes.
 */
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "features/playback/timeline/measure_marks.h"
#include "features/playback/timeline/number_reading.h"
#include "features/playback/timeline/xml_lookup.h"

namespace md {
namespace {

// False when the attribute is absent; otherwise an exact, case-sensitive comparison.
bool attrIs(pugi::xml_node n, const char* name, const char* value) {
    pugi::xml_attribute a = n.attribute(name);
    return a && std::strcmp(a.value(), value) == 0;
}

// Looks only at barlines directly under the measure, so those of a nested measure are not counted
// here.
bool hasForwardRepeat(pugi::xml_node measure) {
    for (pugi::xml_node b = measure.first_child(); b; b = b.next_sibling()) {
        if (!xml::is(b, "barline")) continue;
        for (pugi::xml_node r = b.first_child(); r; r = r.next_sibling())
            if (xml::is(r, "repeat") && attrIs(r, "direction", "forward")) return true;
    }
    return false;
}

bool closesEnding(pugi::xml_node measure) {
    for (pugi::xml_node b = measure.first_child(); b; b = b.next_sibling()) {
        if (!xml::is(b, "barline")) continue;
        for (pugi::xml_node e = b.first_child(); e; e = e.next_sibling())
            if (xml::is(e, "ending") &&
                (attrIs(e, "type", "stop") || attrIs(e, "type", "discontinue")))
                return true;
    }
    return false;
}

// The jump a single "sound" element carries, tried in a fixed order.
MeasureJump jumpOfSound(pugi::xml_node sound) {
    if (attrIs(sound, "dacapo", "yes")) return MeasureJump::daCapo;
    // These two count by their presence, whatever the value, while dacapo and fine must say "yes".
    if (sound.attribute("dalsegno")) return MeasureJump::dalSegno;
    if (sound.attribute("tocoda")) return MeasureJump::toCoda;
    if (attrIs(sound, "fine", "yes")) return MeasureJump::fine;
    return MeasureJump::none;
}

// Splits at commas and at characters that trim to nothing, so "1, 2" gives {1, 2}. A piece that
// toInt rejects is dropped and the rest still count.
std::vector<int> endingNumbersOf(const char* text) {
    std::vector<int> out;
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t i = 0;
        while (i < rest.size() && (rest[i] == ',' || numbers::trimmed(rest.substr(i, 1)).empty())) ++i;
        rest.remove_prefix(i);
        size_t j = 0;
        while (j < rest.size() && rest[j] != ',' && !numbers::trimmed(rest.substr(j, 1)).empty()) ++j;
        // j is 0 here only when the text ended in separators.
        if (j > 0)
            if (auto n = numbers::toInt(rest.substr(0, j))) out.push_back(*n);
        rest.remove_prefix(j);
    }
    return out;
}

}  // namespace

// The first backward repeat decides. The result is the total number of plays, not of returns: an
// unreadable count becomes 2, and 0 or 1 is raised to 2.
std::optional<int> MidiGenerator::_backwardRepeatTimes(pugi::xml_node measure) {
    for (pugi::xml_node b = measure.first_child(); b; b = b.next_sibling()) {
        if (!xml::is(b, "barline")) continue;
        for (pugi::xml_node r = b.first_child(); r; r = r.next_sibling()) {
            if (!xml::is(r, "repeat") || !attrIs(r, "direction", "backward")) continue;
            int times = numbers::toInt(r.attribute("times").value()).value_or(2);
            return times < 2 ? 2 : times;
        }
    }
    return std::nullopt;
}

// A start ending that yields no numbers is passed over in favour of a later one, so a returned
// list is never empty.
std::optional<std::vector<int>> MidiGenerator::_endingNumbers(pugi::xml_node measure) {
    for (pugi::xml_node b = measure.first_child(); b; b = b.next_sibling()) {
        if (!xml::is(b, "barline")) continue;
        for (pugi::xml_node e = b.first_child(); e; e = e.next_sibling()) {
            if (!xml::is(e, "ending") || !attrIs(e, "type", "start")) continue;
            std::vector<int> nums = endingNumbersOf(e.attribute("number").value());
            if (!nums.empty()) return nums;
        }
    }
    return std::nullopt;
}

MeasureJump MidiGenerator::_soundJump(pugi::xml_node measure) { return scanMeasure(measure).jump; }

// Returns k itself when no ending closes from there on, even a negative k, though the search then
// begins at 0.
int MidiGenerator::_endOfEndingBlock(const std::vector<pugi::xml_node>& measures, int k) {
    for (int i = k < 0 ? 0 : k; i < int(measures.size()); ++i)
        if (closesEnding(measures[size_t(i)])) return i;
    return k;
}

MeasureMarks barlineMarks(pugi::xml_node measure) {
    MeasureMarks m;
    m.forwardRepeat = hasForwardRepeat(measure);
    m.backwardRepeatTimes = MidiGenerator::_backwardRepeatTimes(measure);
    m.endingNumbers = MidiGenerator::_endingNumbers(measure);
    m.closesEnding = closesEnding(measure);
    return m;
}

void markDescendant(MeasureMarks& m, pugi::xml_node element) {
    const char* name = element.name();
    switch (name[0]) {
        case 's':
            if (std::strcmp(name, "sound") == 0) {
                // A sound without a jump leaves this at none, so a later sound in the measure can
                // still supply it.
                if (m.jump == MeasureJump::none) m.jump = jumpOfSound(element);
                if (element.attribute("segno")) m.segno = true;
                if (element.attribute("coda")) m.coda = true;
            } else if (std::strcmp(name, "segno") == 0) {
                m.segno = true;
            }
            break;
        case 'c':
            if (std::strcmp(name, "coda") == 0) m.coda = true;
            break;
        case 'd':
            // Elements must arrive in document order, since the first one met is kept.
            if (!m.divisions && std::strcmp(name, "divisions") == 0) m.divisions = element;
            break;
        case 'k':
            if (!m.key && std::strcmp(name, "key") == 0) m.key = element;
            break;
        default:
            break;
    }
}

// Barline facts are left alone: they belong to each measure's own barlines. Where both hold a
// jump, divisions or key, the outer one stays.
void mergeDescendantMarks(MeasureMarks& outer, const MeasureMarks& inner) {
    if (outer.jump == MeasureJump::none) outer.jump = inner.jump;
    outer.segno = outer.segno || inner.segno;
    outer.coda = outer.coda || inner.coda;
    if (!outer.divisions) outer.divisions = inner.divisions;
    if (!outer.key) outer.key = inner.key;
}

MeasureMarks scanMeasure(pugi::xml_node measure) {
    MeasureMarks m = barlineMarks(measure);
    pugi::xml_node cur = measure.first_child();
    while (cur) {
        if (cur.type() == pugi::node_element) markDescendant(m, cur);
        if (cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        // Climb to the nearest ancestor that has a next sibling. Reaching the measure itself ends
        // the walk, which would otherwise run on into the following measures.
        while (cur && !cur.next_sibling()) {
            cur = cur.parent();
            if (cur == measure) cur = {};
        }
        if (cur) cur = cur.next_sibling();
    }
    return m;
}

std::vector<int> unfoldMeasureOrder(const std::vector<MeasureMarks>& marks) {
    const int n = int(marks.size());
    std::vector<int> order;
    if (n < 1) return order;
    bool markup = false;
    for (const auto& m : marks)
        if (m.forwardRepeat || m.backwardRepeatTimes || m.endingNumbers || m.jump != MeasureJump::none)
            markup = true;
    // Segno, coda and ending stops alone change nothing, since they only matter once a jump or an
    // ending refers to them.
    if (!markup) {
        order.reserve(size_t(n));
        for (int i = 0; i < n; ++i) order.push_back(i);
        return order;
    }

    int segno = -1;
    for (int i = 0; i < n && segno < 0; ++i)
        if (marks[size_t(i)].segno) segno = i;
    // End of the ending block from each measure on, found once.
    std::vector<int> blockEnd(static_cast<size_t>(n));
    int next = -1;
    // Going backwards, next is the closest closing measure at or after i. With 7 measures and
    // closings at 3 and 5 this gives 3, 3, 3, 3, 5, 5, 6; the last has none and stands for itself.
    for (int i = n - 1; i >= 0; --i) {
        if (marks[size_t(i)].closesEnding) next = i;
        blockEnd[size_t(i)] = next >= 0 ? next : i;
    }

    // After a da capo or dal segno the final ending of each block is due: the
    // highest number among the endings that follow one another there.
    std::vector<int> lastEnding(static_cast<size_t>(n), 0);
    // Endings 1 and 2 in adjoining blocks both get 2, so after a jump the first is skipped and the
    // second played. Each step lands past the block's end, so the loop always advances.
    for (int i = 0; i < n;) {
        if (!marks[size_t(i)].endingNumbers) {
            ++i;
            continue;
        }
        std::vector<int> members;
        int highest = 0;
        int j = i;
        for (; j < n && marks[size_t(j)].endingNumbers; j = blockEnd[size_t(j)] + 1) {
            members.push_back(j);
            for (int number : *marks[size_t(j)].endingNumbers) highest = std::max(highest, number);
        }
        for (int member : members) lastEnding[size_t(member)] = highest;
        i = j;
    }

    // pass is the number an ending must list to be played. justReturned is true only for the turn
    // right after a backward repeat.
    int c = 0, pass = 1, repeatStart = 0;
    bool afterJump = false, justReturned = false;
    // Times each backward repeat was reached, by measure. It is not cleared, so a used-up repeat
    // does not send the walk back again.
    std::unordered_map<int, int> taken;
    // Stops huge repeat counts: 10 measures allow 300 turns, skipped endings included. What was
    // gathered by then is returned.
    const long bound = 20L * n + 100;
    for (long turn = 0; c < n && turn < bound; ++turn) {
        const MeasureMarks& m = marks[size_t(c)];
        // An ending belongs to the pass that reaches it, even where the same
        // measure opens the next repeat (a second ending with a forward repeat).
        if (m.endingNumbers) {
            const auto& nums = *m.endingNumbers;
            const int due = afterJump ? lastEnding[size_t(c)] : pass;
            // The whole block is skipped unplayed, so its own repeats and jumps have no effect on
            // this pass.
            if (std::find(nums.begin(), nums.end(), due) == nums.end()) {
                c = blockEnd[size_t(c)] + 1;
                justReturned = false;
                continue;
            }
        }
        // Coming back to this barline must not reset pass, or the first ending would be due again.
        // With a forward repeat at 0, ending 1 with a backward repeat at 1 and ending 2 at 2, the
        // order is 0, 1, 0, 2.
        if (m.forwardRepeat && !afterJump && !justReturned) {
            pass = 1;
            repeatStart = c;
        }
        order.push_back(c);
        if (m.backwardRepeatTimes && !afterJump) {
            const int t = taken[c] + 1;
            taken[c] = t;
            if (t < *m.backwardRepeatTimes) {
                // Passes count through the whole section, so each ending's
                // own backward repeat leads on to the next ending.
                ++pass;
                c = repeatStart;
                justReturned = true;
                continue;
            }
            pass = 1;
        }
        // The measure is already in the order, so the one marked fine still sounds. Before a jump
        // the mark is ignored.
        if (m.jump == MeasureJump::fine && afterJump) break;
        if (m.jump == MeasureJump::toCoda && afterJump) {
            // The coda lies ahead: a coda sign printed beside the to-coda
            // mark (or an earlier one) would send the walk round forever.
            int coda = -1;
            for (int i = c + 1; i < n && coda < 0; ++i)
                if (marks[size_t(i)].coda) coda = i;
            c = coda >= 0 ? coda : c + 1;
        } else if ((m.jump == MeasureJump::daCapo || m.jump == MeasureJump::dalSegno) && !afterJump) {
            // Never cleared, so only one da capo or dal segno is taken, and repeats are ignored
            // from here on.
            afterJump = true;
            pass = 1;
            // A dal segno in a part without a segno goes back to the start.
            c = (m.jump == MeasureJump::daCapo || segno < 0) ? 0 : segno;
        } else {
            c = c + 1;
        }
        justReturned = false;
    }
    return order;
}

std::vector<int> MidiGenerator::_unfoldMeasureOrder(const std::vector<pugi::xml_node>& measures) {
    std::vector<MeasureMarks> marks;
    marks.reserve(measures.size());
    for (auto m : measures) marks.push_back(scanMeasure(m));
    return unfoldMeasureOrder(marks);
}

}  // namespace md
