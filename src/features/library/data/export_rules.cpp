#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <pugixml.hpp>

#include "features/library/data/export_service.h"
#include "features/playback/timeline/tempo_marking.h"

namespace md {
namespace {

constexpr int kDefaultTempo = 120;

// A number as the export reads one: surrounding blanks allowed, nothing
// else; infinities and values beyond an int count as no number.
std::optional<double> number(const char* text) {
    bool ok = false;
    const double v = QString::fromUtf8(text).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A mark is held to the tempos a score can mean, as playback holds it.
int rounded(double v) {
    return int(std::round(boundedTempoMark(v)));
}

}  // namespace

QString safeExportFileName(const QString& title, const QString& extension) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    static const QRegularExpression runs(QStringLiteral("_+"));
    QString name = title;
    name.replace(unsafe, QStringLiteral("_"));
    name.replace(runs, QStringLiteral("_"));
    if (name.startsWith(QLatin1Char('_'))) name.remove(0, 1);
    if (name.endsWith(QLatin1Char('_'))) name.chop(1);
    if (name.isEmpty()) name = QStringLiteral("score");
    if (name.size() > 50) name.truncate(50);
    return name + QLatin1Char('.') + extension;
}

int exportTempo(const QString& musicXml) {
    if (musicXml.isEmpty()) return kDefaultTempo;
    const QByteArray utf8 = musicXml.toUtf8();
    pugi::xml_document doc;
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()))) return kDefaultTempo;

    const pugi::xml_node sound = doc.select_node("//sound").node();
    if (sound) {
        const pugi::xml_attribute tempo = sound.attribute("tempo");
        if (tempo) {
            const std::optional<double> v = number(tempo.value());
            if (!v) return kDefaultTempo;
            if (*v > 0) return rounded(*v);
        }
    }
    const pugi::xml_node perMinute = doc.select_node("//per-minute").node();
    if (!perMinute) return kDefaultTempo;
    const std::optional<double> v = number(perMinute.text().get());
    return v && *v > 0 ? rounded(*v) : kDefaultTempo;
}

}  // namespace md
