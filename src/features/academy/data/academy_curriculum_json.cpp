// Reading the served curriculum: every key is optional, other keys are
// ignored, and a key of another JSON type fails the whole curriculum.
#include <QJsonArray>
#include <cmath>

#include "core/whole_number.h"
#include "features/practice/data/academy_links.h"

namespace md {

namespace {

// A missing key reads as undefined, so it and an explicit null both lead to the default.
bool absent(const QJsonValue& v) {
    return v.isUndefined() || v.isNull();
}

// Nothing here catches the error, so one bad key deep in a node ends the reading of all sections.
[[noreturn]] void wrongType(const QString& key, const char* expected) {
    throw AcademyFormatError(
        QStringLiteral("Curriculum key \"%1\" is not %2").arg(key, QLatin1String(expected)));
}

// The fallback serves only an absent key; an empty string in the document is kept as it is.
QString text(const QJsonObject& json, const QString& key, const QString& fallback = QString()) {
    const QJsonValue v = json.value(key);
    if (absent(v)) return fallback;
    if (!v.isString()) wrongType(key, "text");
    return v.toString();
}

// JSON numbers arrive as doubles, so 3.0 passes as an integer and 3.5 does not.
bool isInteger(const QJsonValue& v) {
    return v.isDouble() && v.toDouble() == std::trunc(v.toDouble());
}

// An empty result leaves the default to the caller. A whole number too large for int, such as
// 1e12, is accepted and held at 2147483647.
std::optional<int> integer(const QJsonObject& json, const QString& key) {
    const QJsonValue v = json.value(key);
    if (absent(v)) return std::nullopt;
    if (!isInteger(v)) wrongType(key, "an integer");
    return truncatedToInt(v.toDouble());
}

// Checks every item before returning, so callers can use toObject() without a test of their own. A
// null item inside the list is an error, unlike a null list, which reads as empty.
QJsonArray objects(const QJsonObject& json, const QString& key) {
    const QJsonValue v = json.value(key);
    if (absent(v)) return {};
    if (!v.isArray()) wrongType(key, "a list");
    const QJsonArray items = v.toArray();
    for (const QJsonValue& item : items)
        if (!item.isObject()) wrongType(key, "a list of objects");
    return items;
}

}  // namespace

AcademyNode AcademyNode::fromJson(const QJsonObject& json) {
    AcademyNode node;
    node.id = text(json, QStringLiteral("id"));
    node.title = text(json, QStringLiteral("title"));
    node.description = text(json, QStringLiteral("description"));
    node.theoryText = text(json, QStringLiteral("theoryText"));
    node.gcsPath = text(json, QStringLiteral("gcsPath"));
    node.hand = text(json, QStringLiteral("hand"), QStringLiteral("both"));
    // Called only for its exception when the value is not an integer.
    integer(json, QStringLiteral("defaultBpm"));  // checked, not used
    const QJsonValue shortcut = json.value(QStringLiteral("isShortcut"));
    if (!absent(shortcut) && !shortcut.isBool())
        wrongType(QStringLiteral("isShortcut"), "a boolean");
    // The type was checked above, so the default covers just an absent or null key.
    node.isShortcut = shortcut.toBool(false);
    return node;
}

AcademySection AcademySection::fromJson(const QJsonObject& json) {
    AcademySection section;
    // A section without an index counts as section 1.
    section.index = integer(json, QStringLiteral("index")).value_or(1);
    section.title = text(json, QStringLiteral("title"));
    section.description = text(json, QStringLiteral("description"));
    // Nodes keep their order in the document, which the path rules use to find the next lesson and
    // its scroll position.
    for (const QJsonValue& node : objects(json, QStringLiteral("nodes")))
        section.nodes.push_back(AcademyNode::fromJson(node.toObject()));
    return section;
}

AcademyCurriculum AcademyCurriculum::fromJson(const QJsonObject& json) {
    AcademyCurriculum curriculum;
    // An absent "sections" key gives a curriculum with no sections rather than an error.
    for (const QJsonValue& section : objects(json, QStringLiteral("sections")))
        curriculum.sections.push_back(AcademySection::fromJson(section.toObject()));
    return curriculum;
}

}  // namespace md
