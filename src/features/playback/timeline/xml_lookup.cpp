/*
 * Walks a pugixml subtree in document order, by first child, next sibling and back up through the
 * parents, to find an element or gather text.
 */
#include "features/playback/timeline/xml_lookup.h"

namespace md::xml {

pugi::xml_node firstDescendant(pugi::xml_node node, const char* name) {
    pugi::xml_node cur = node.first_child();
    while (cur) {
        if (is(cur, name)) return cur;
        if (cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        // The last node of a level sends the walk up until an ancestor has a next sibling. Coming
        // back to the start node means the subtree is used up, and keeps the search from leaving
        // it.
        while (cur && !cur.next_sibling()) {
            cur = cur.parent();
            if (cur == node) return {};
        }
        if (cur) cur = cur.next_sibling();
    }
    return {};
}

namespace {
bool isText(pugi::xml_node n) {
    return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}
// Iterative, so deeply nested hostile markup cannot exhaust the stack.
void appendText(pugi::xml_node node, std::string& out) {
    pugi::xml_node cur = node.first_child();
    while (cur) {
        if (isText(cur)) out += cur.value();
        if (cur.type() == pugi::node_element && cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        while (cur && !cur.next_sibling()) {
            cur = cur.parent();
            if (cur == node) return;
        }
        if (cur) cur = cur.next_sibling();
    }
}
}  // namespace

// The scratch string must outlive the view, and the next call that fills it overwrites the earlier
// text.
std::string_view text(pugi::xml_node node, std::string& scratch) {
    pugi::xml_node first = node.first_child();
    if (!first) return {};
    // The usual case: one text node and nothing else.
    if (isText(first) && !first.next_sibling()) return first.value();
    scratch.clear();
    appendText(node, scratch);
    return scratch;
}

}  // namespace md::xml
