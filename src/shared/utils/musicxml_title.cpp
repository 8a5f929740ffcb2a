/*
 * Finds a score's title by searching the parsed tree for two element names in order of preference.
 * The text overload parses and hands its document to the other one, so both follow the same rule.
 * A title of blanks is trimmed to "", which makes the search move on from the work title.
 */
#include "shared/utils/musicxml_title.h"

#include <pugixml.hpp>
#include <string_view>

namespace md {
namespace {
// Joins the text and CDATA of all nested levels, so a title split over child elements comes back
// whole. The copy is only a handle, needed because traverse is not const.
QString textBeneath(const pugi::xml_node& element) {
    std::string text;
    struct Collector : pugi::xml_tree_walker {
        std::string* out;
        bool for_each(pugi::xml_node& n) override {
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out->append(n.value());
            return true;
        }
    } collector;
    collector.out = &text;
    pugi::xml_node copy = element;
    copy.traverse(collector);
    return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
}

QString firstNamed(const pugi::xml_document& doc, std::string_view name) {
    const pugi::xml_node found = doc.find_node([name](const pugi::xml_node& n) {
        return n.type() == pugi::node_element && std::string_view(n.name()) == name;
    });
    return found ? textBeneath(found) : QString();
}
}  // namespace

QString extractMusicXmlTitle(const QString& musicXml) {
    const QByteArray utf8 = musicXml.toUtf8();
    pugi::xml_document doc;
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default,
                         pugi::encoding_utf8))
        return {};
    return extractMusicXmlTitle(doc);
}

QString extractMusicXmlTitle(const pugi::xml_document& doc) {
    const QString work = firstNamed(doc, "work-title");
    if (!work.isEmpty()) return work;
    return firstNamed(doc, "movement-title");
}

}  // namespace md
