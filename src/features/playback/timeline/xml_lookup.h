// Small lookups over pugixml nodes used by the MusicXML reader: elements by
// name among children or descendants, and element text. Read-only.
#pragma once
#include <pugixml.hpp>
#include <cstring>
#include <string>
#include <string_view>

namespace md::xml {

inline bool is(pugi::xml_node node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// First element child with that name (null node when none).
inline pugi::xml_node child(pugi::xml_node node, const char* name) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (is(c, name)) return c;
    return {};
}

// First element with that name below node, in document order (node itself excluded).
pugi::xml_node firstDescendant(pugi::xml_node node, const char* name);

// The node itself when it has that name, else its first such descendant.
inline pugi::xml_node selfOrFirstDescendant(pugi::xml_node node, const char* name) {
    return is(node, name) ? node : firstDescendant(node, name);
}

// Concatenated text of all text descendants. The view points into the
// document, or into scratch when the text is split over several nodes.
std::string_view text(pugi::xml_node node, std::string& scratch);

}  // namespace md::xml
