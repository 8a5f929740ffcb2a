/*
 * Reads tempo, beats and key from the first matching elements of a MusicXML document. The text
 * versions parse and hand over to the document versions, so a caller wanting several facts can
 * parse once. Unparsable text gives the same defaults as missing tempo or beats, and an empty key.
 */
#include "features/playback/score_facts.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>

namespace md {
namespace {

bool load(pugi::xml_document& doc, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // load_buffer copies the bytes, so the document outlives utf8.
    return doc.load_buffer(utf8.constData(), utf8.size(), pugi::parse_default);
}

QString trimmedText(const pugi::xml_node& node) {
    return QString::fromUtf8(node.child_value()).trimmed();
}

std::optional<int> tempoFrom(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    // Bounded before the cast, since converting a double outside int's range is undefined. "300.4"
    // rounds to 300 and ends at 240.
    return std::clamp(static_cast<int>(std::clamp(std::round(v), -1e6, 1e6)), 40, 240);
}

}  // namespace

int detectTempo(const QString& musicXml) {
    pugi::xml_document doc;
    if (!load(doc, musicXml)) return 80;
    return detectTempo(doc);
}

int detectBeatsPerMeasure(const QString& musicXml) {
    pugi::xml_document doc;
    if (!load(doc, musicXml)) return 4;
    return detectBeatsPerMeasure(doc);
}

ScoreKey detectKey(const QString& musicXml) {
    pugi::xml_document doc;
    if (!load(doc, musicXml)) return {};
    return detectKey(doc);
}

int detectTempo(const pugi::xml_document& doc) {
    const pugi::xml_node sound = doc.select_node("//sound").node();
    // A tempo attribute here settles the matter: if unreadable it gives 80 without trying the
    // metronome mark.
    if (sound && sound.attribute("tempo"))
        return tempoFrom(QString::fromUtf8(sound.attribute("tempo").value())).value_or(80);
    const pugi::xml_node metronome = doc.select_node("//metronome").node();
    if (metronome)
        return tempoFrom(QString::fromUtf8(metronome.child("per-minute").child_value())).value_or(80);
    return 80;
}

int detectBeatsPerMeasure(const pugi::xml_document& doc) {
    const pugi::xml_node beats = doc.select_node("//beats").node();
    if (!beats) return 4;
    bool ok = false;
    const int v = trimmedText(beats).toInt(&ok);
    // Text that is not one whole number, such as "3+2", falls back to 4.
    if (!ok || v <= 0) return 4;
    return std::min(v, 16);
}

ScoreKey detectKey(const pugi::xml_document& doc) {
    const pugi::xml_node key = doc.select_node("//key").node();
    if (!key) return {};
    ScoreKey out;
    if (const auto fifths = key.child("fifths")) {
        bool ok = false;
        const int v = trimmedText(fifths).toInt(&ok);
        if (ok) out.fifths = v;
    }
    const auto mode = key.child("mode");
    // Lower case matters because transposedKeyName() looks for "minor" exactly. Unreadable fifths
    // stay empty, yet the mode is still filled in.
    out.mode = mode ? trimmedText(mode).toLower() : QStringLiteral("major");
    return out;
}

}  // namespace md
