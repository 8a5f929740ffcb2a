/*
 * Parses a score, compares the highest staff number each part uses with the count it declares, and
 * writes the larger number into the tree. Each part is edited in place and reports whether it
 * changed. The tree is turned back into text only after a change; a failed parse, another root
 * element or no change returns the caller's own string.
 */
#include "shared/utils/used_staves.h"

#include <pugixml.hpp>
#include <algorithm>
#include <cstring>
#include <sstream>

namespace md {
namespace {

int numberIn(const char* text) {
    // Empty or non-numeric text gives 0, so a missing staff or clef number leaves the maximum as
    // it was.
    const int n = std::atoi(text);
    return n > 0 && n < 100 ? n : 0;  // a staff number past any real score is ignored
}

// The highest staff a part's music names.
int highestStaffUsed(const pugi::xml_node& part) {
    int highest = 0;
    for (const pugi::xml_node& measure : part.children("measure")) {
        for (const pugi::xml_node& child : measure.children()) {
            // <staff> of notes, directions, harmonies, forwards, figured bass.
            highest = std::max(highest, numberIn(child.child_value("staff")));
            if (std::strcmp(child.name(), "attributes") == 0)
                for (const pugi::xml_node& clef : child.children("clef"))
                    highest = std::max(highest, numberIn(clef.attribute("number").value()));
        }
    }
    return highest;
}

// Where <staves> goes among an <attributes>' children, in the schema's order.
pugi::xml_node stavesSuccessor(const pugi::xml_node& attributes) {
    static const char* const later[] = {"part-symbol", "instruments", "clef",    "staff-details",
                                        "transpose",   "for-part",    "directive", "measure-style"};
    // Returns the first child, in document order, that must follow the new element: after
    // divisions, key and time, a clef is returned and the count goes just before it.
    for (const pugi::xml_node& child : attributes.children())
        for (const char* name : later)
            if (std::strcmp(child.name(), name) == 0) return child;
    return {};
}

// The node is a handle passed by value, so edits made through it reach the caller's document.
bool declareStaves(pugi::xml_node part) {
    const int used = highestStaffUsed(part);
    pugi::xml_node staves;
    for (const pugi::xml_node& measure : part.children("measure")) {
        for (const pugi::xml_node& attributes : measure.children("attributes"))
            if ((staves = attributes.child("staves"))) break;
        // The inner break leaves only the loop over one measure's attributes; this one stops at
        // the first declaration in the part.
        if (staves) break;
    }
    // A missing or unusable count is taken as one staff.
    const int declared = staves ? std::max(1, numberIn(staves.child_value())) : 1;
    // The count is only ever raised: 2 used with 1 declared is rewritten, 1 used with 2 declared
    // is left alone.
    if (used <= declared) return false;
    const std::string count = std::to_string(used);
    if (staves) {
        staves.text().set(count.c_str());
        return true;
    }
    pugi::xml_node first = part.child("measure");
    if (!first) return false;
    pugi::xml_node attributes = first.child("attributes");
    // Placed first in the measure so that it comes before the notes it applies to.
    if (!attributes) attributes = first.prepend_child("attributes");
    const pugi::xml_node before = stavesSuccessor(attributes);
    pugi::xml_node added =
        before ? attributes.insert_child_before("staves", before) : attributes.append_child("staves");
    added.text().set(count.c_str());
    return true;
}

}  // namespace

QString withUsedStavesDeclared(const QString& musicXml) {
    const QByteArray utf8 = musicXml.toUtf8();
    pugi::xml_document doc;
    // The extra flags keep the XML declaration, comments, processing instructions and whitespace
    // that is an element's sole content, which the default parse would drop from the saved text.
    const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                             pugi::parse_pi | pugi::parse_ws_pcdata_single;
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()), options, pugi::encoding_utf8))
        return musicXml;
    pugi::xml_node score = doc.child("score-partwise");
    if (!score) return musicXml;
    bool changed = false;
    // The call stands before the "or" so that later parts are still handled once one has changed.
    for (pugi::xml_node part : score.children("part")) changed = declareStaves(part) || changed;
    if (!changed) return musicXml;
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    const std::string text = out.str();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

}  // namespace md
