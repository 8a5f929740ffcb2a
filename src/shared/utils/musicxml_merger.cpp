/*
 * Parses the pages one after another with pugixml, copies the measures of the later ones into the
 * tree of the first, renumbers there and writes that tree out as the result. Parts are paired by
 * position, not by id, after the hidden parts of a later page have been set aside. The first
 * page's tree must outlive the whole loop, because the part handles kept from it only point into
 * it.
 */
#include "shared/utils/musicxml_merger.h"

#include <cstring>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"

namespace md {
namespace {

// Keeps every node as written (declaration, doctype, comments, blank text)
// so that only the appended measures and the renumbering change the text.
constexpr unsigned kParseOptions = pugi::parse_full | pugi::parse_ws_pcdata;

// Walks depth first, so the parts come out in document order, which the pairing in merge relies
// on. The name must match whole: "part-list" and "score-part" are not taken.
void collectParts(pugi::xml_node node, std::vector<pugi::xml_node>& out) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (std::strcmp(child.name(), "part") == 0) out.push_back(child);
        collectParts(child, out);
    }
}

std::vector<pugi::xml_node> partsOf(const pugi::xml_document& doc) {
    std::vector<pugi::xml_node> parts;
    collectParts(doc, parts);
    return parts;
}

// Judged by the first attributes element of the first measure alone. A part is hidden only if it
// has staff-details there and each says print-object="no"; where the attribute is missing its
// value reads as "", which counts as visible.
bool _isPartVisible(pugi::xml_node part) {
    pugi::xml_node measure = part.child("measure");
    if (!measure) return true;
    pugi::xml_node attributes = measure.child("attributes");
    if (!attributes) return true;
    bool anyDetails = false;
    for (pugi::xml_node details : attributes.children("staff-details")) {
        anyDetails = true;
        if (std::strcmp(details.attribute("print-object").value(), "no") != 0) return true;
    }
    return !anyDetails;
}

const char* localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// Counts from 1 in each part and overwrites the numbers already there, so pages of 12 and 10
// measures end as 1 to 22.
void renumber(pugi::xml_node part) {
    int n = 0;
    for (pugi::xml_node measure : part.children("measure")) {
        const std::string number = std::to_string(++n);
        pugi::xml_attribute numberAttr;
        for (pugi::xml_attribute a : measure.attributes()) {
            if (std::strcmp(localName(a.name()), "number") == 0) {
                numberAttr = a;
                break;
            }
        }
        if (!numberAttr) numberAttr = measure.append_attribute("number");
        numberAttr.set_value(number.c_str());
    }
}

void parsePage(pugi::xml_document& doc, const QString& text, int page) {
    const QByteArray utf8 = text.toUtf8();
    const pugi::xml_parse_result parsed =
        doc.load_buffer(utf8.constData(), size_t(utf8.size()), kParseOptions, pugi::encoding_utf8);
    if (!parsed) {
        throw MergeError(page, QStringLiteral("Page %1 could not be read as MusicXML (%2).")
                                   .arg(page)
                                   .arg(QString::fromUtf8(parsed.description())));
    }
}

}  // namespace

QString MusicXmlMerger::merge(const QStringList& pages) {
    if (pages.isEmpty()) return QString();
    if (pages.size() == 1) return pages.first();
    try {
        pugi::xml_document first;
        parsePage(first, pages.first(), 1);
        std::vector<pugi::xml_node> firstParts = partsOf(first);
        if (firstParts.empty()) {
            throw MergeError(1, QStringLiteral("Page 1 has no parts, so the later pages cannot be "
                                               "joined to it."));
        }
        for (int p = 1; p < pages.size(); ++p) {
            pugi::xml_document later;
            parsePage(later, pages[p], p + 1);
            const std::vector<pugi::xml_node> all = partsOf(later);
            std::vector<pugi::xml_node> kept;
            for (pugi::xml_node part : all)
                if (_isPartVisible(part)) kept.push_back(part);
            // When all parts are hidden they are all used, or the page's measures would be
            // dropped.
            if (kept.empty()) kept = all;
            for (size_t j = 0; j < firstParts.size() && j < kept.size(); ++j) {
                // A deep copy is needed, since the later document is destroyed at the end of this
                // pass.
                for (pugi::xml_node measure : kept[j].children("measure"))
                    firstParts[j].append_copy(measure);
            }
        }
        for (pugi::xml_node part : firstParts) renumber(part);
        std::ostringstream out;
        // Raw output adds no indentation to the blank text kept by the parse. The second flag only
        // stops pugixml from adding a declaration; one that was parsed is still written.
        first.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        const std::string text = out.str();
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    } catch (const MergeError& e) {
        log::writeRaw(QStringLiteral("Error merging XML strings: ") + e.message());
        throw;
    } catch (const std::exception& e) {
        log::writeRaw(QStringLiteral("Error merging XML strings: ") + errorText(e));
        return pages.first();
    }
}

}  // namespace md
