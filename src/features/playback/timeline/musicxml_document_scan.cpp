// The document scan: a walk without recursion that marks the innermost
// open measure and hands its marks outwards as it closes.
#include "features/playback/timeline/musicxml_document_scan.h"

#include <cstring>

#include "features/playback/timeline/musicxml_tempo_marks.h"

namespace md::musicxml_internal {

DocumentFacts scanDocument(const pugi::xml_document& doc, std::string& scratch) {
    DocumentFacts f;
    std::vector<size_t> openParts;  // indexes into f.parts
    struct OpenMeasure {
        pugi::xml_node node;
        size_t part, index;
    };
    std::vector<OpenMeasure> openMeasures;

    auto marksOf = [&](const OpenMeasure& m) -> MeasureMarks& {
        return f.parts[m.part].marks[m.index];
    };
    // Only the innermost open measure is marked; it hands its marks on to the
    // enclosing one when it closes, so nested measures cost no more than flat ones.
    auto enter = [&](pugi::xml_node n) {
        if (!openMeasures.empty()) markDescendant(marksOf(openMeasures.back()), n);
        const char* name = n.name();
        switch (name[0]) {  // most elements are none of these: skip the compares
            case 'p':
                if (std::strcmp(name, "part") == 0) {
                    openParts.push_back(f.parts.size());
                    f.parts.push_back({n, {}, {}});
                }
                break;
            case 'm':
                if (std::strcmp(name, "measure") == 0) {
                    if (!openParts.empty() && f.parts[openParts.back()].node == n.parent()) {
                        PartFacts& p = f.parts[openParts.back()];
                        openMeasures.push_back({n, openParts.back(), p.marks.size()});
                        p.measures.push_back(n);
                        p.marks.push_back(barlineMarks(n));
                    }
                } else if (std::strcmp(name, "metronome") == 0) {
                    if (!f.metronomeTempo) f.metronomeTempo = metronomeTempo(n, scratch);
                }
                break;
            case 's':
                if (!f.soundTempo && std::strcmp(name, "sound") == 0) f.soundTempo = soundTempo(n);
                break;
            case 'k':
                if (!f.key && std::strcmp(name, "key") == 0) f.key = n;
                break;
            default:
                break;
        }
    };
    auto leave = [&](pugi::xml_node n) {
        if (!openMeasures.empty() && openMeasures.back().node == n) {
            const MeasureMarks inner = marksOf(openMeasures.back());
            openMeasures.pop_back();
            if (!openMeasures.empty()) mergeDescendantMarks(marksOf(openMeasures.back()), inner);
        }
        if (!openParts.empty() && f.parts[openParts.back()].node == n) openParts.pop_back();
    };

    pugi::xml_node cur = doc.first_child();
    while (cur) {
        // Only elements matter; text nodes are leaves and are passed by.
        if (cur.type() == pugi::node_element) {
            enter(cur);
            if (pugi::xml_node child = cur.first_child()) {
                cur = child;
                continue;
            }
        }
        for (;;) {
            leave(cur);
            if (pugi::xml_node next = cur.next_sibling()) {
                cur = next;
                break;
            }
            cur = cur.parent();
            if (!cur || cur.type() == pugi::node_document) {
                cur = {};
                break;
            }
        }
    }
    return f;
}

}  // namespace md::musicxml_internal
