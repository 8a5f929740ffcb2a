// Reading a "note" element's children and notations into its facts.
#include "features/playback/timeline/musicxml_note_facts.h"

#include <cstring>

#include "features/playback/timeline/number_reading.h"
#include "features/playback/timeline/xml_lookup.h"

namespace md::musicxml_internal {
namespace {

using numbers::toInt;

bool named(pugi::xml_node n, const char* name) { return std::strcmp(n.name(), name) == 0; }

// fingerSeen belongs to the caller because a note may have several notations blocks, and the first
// fingering among them all decides.
void readNotations(pugi::xml_node notations, NoteFacts& f, bool& fingerSeen, std::string& scratch) {
    for (pugi::xml_node c = notations.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (named(c, "fermata")) {
            f.fermata = true;
        } else if (named(c, "arpeggiate")) {
            f.arpeggiate = true;
        } else if (named(c, "technical")) {
            if (fingerSeen) continue;
            if (pugi::xml_node fing = xml::child(c, "fingering")) {
                // Set even if the number cannot be read, so a later fingering does not step in. A
                // technical without a fingering leaves the search open.
                fingerSeen = true;
                f.finger = toInt(xml::text(fing, scratch));
            }
        } else if (named(c, "articulations")) {
            for (pugi::xml_node a = c.first_child(); a; a = a.next_sibling()) {
                if (a.type() != pugi::node_element) continue;
                // The chain picks by one element's name; sibling articulations can still set
                // several flags on the same note.
                if (named(a, "staccatissimo")) f.staccatissimo = true;
                else if (named(a, "staccato")) f.staccato = true;
                else if (named(a, "detached-legato")) f.detachedLegato = true;
                else if (named(a, "strong-accent")) f.strongAccent = true;
                else if (named(a, "accent")) f.accent = true;
            }
        } else if (named(c, "ornaments")) {
            // These are handles into the document, not copies, so the document must outlive the
            // facts.
            for (pugi::xml_node o = c.first_child(); o; o = o.next_sibling())
                if (o.type() == pugi::node_element) f.ornaments.push_back(o);
        }
    }
}

}  // namespace

// One pass over the direct children, in whatever order they come. Flags add up, while for
// duration, pitch, staff and voice the first element wins.
NoteFacts readNote(pugi::xml_node note, std::string& scratch) {
    NoteFacts f;
    bool fingerSeen = false;
    bool durationSeen = false;
    for (pugi::xml_node c = note.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const char* name = c.name();
        if (std::strcmp(name, "rest") == 0) f.rest = true;
        else if (std::strcmp(name, "grace") == 0) f.grace = true;
        else if (std::strcmp(name, "chord") == 0) f.chord = true;
        else if (std::strcmp(name, "duration") == 0) {
            // A separate flag is needed because 0 is also a possible result: a first duration that
            // is unreadable gives 0 and still shuts out later ones.
            if (!durationSeen) f.len = toInt(xml::text(c, scratch)).value_or(0);
            durationSeen = true;
        } else if (std::strcmp(name, "pitch") == 0) {
            if (!f.pitch) f.pitch = c;
        } else if (std::strcmp(name, "staff") == 0) {
            if (!f.staff) f.staff = c;
        } else if (std::strcmp(name, "voice") == 0) {
            if (!f.voice) f.voice = c;
        } else if (std::strcmp(name, "tie") == 0) {
            const char* type = c.attribute("type").value();
            // Two separate tests, since a note in the middle of a tied chain has one tie element
            // of each type and sets both flags.
            if (std::strcmp(type, "stop") == 0) f.tieStop = true;
            if (std::strcmp(type, "start") == 0) f.tieStart = true;
        } else if (std::strcmp(name, "fermata") == 0) {
            // A fermata directly under the note sets the same flag as one inside notations.
            f.fermata = true;
        } else if (std::strcmp(name, "notations") == 0) {
            readNotations(c, f, fingerSeen, scratch);
        }
    }
    return f;
}

}  // namespace md::musicxml_internal
