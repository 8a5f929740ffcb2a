/*
 * Keeps the import screen's choices consistent while stems are picked and the flow moves on, and
 * turns them into the texts and keys the views show. A stem trim range belongs to one selection of
 * stems, so the methods that change the selection also reset it. Leaving the picked and split
 * states clears both ranges, while the chosen model and stems stay. The free functions below hold
 * no state: one reads a route's arguments, the others format labels.
 */
#include "features/audio_import/screens/import_screen_choices.h"

#include <QStringList>
#include <QVariantMap>

namespace md {

// With multi-select on, a second tap removes the stem again, so the list can become empty. With it
// off, the tapped stem replaces the list, and tapping the chosen stem again keeps it but still
// resets the trim.
void ImportScreenChoices::toggleStem(StemType stem) {
    if (multiSelect) {
        if (selectedStems.contains(stem))
            selectedStems.removeAll(stem);
        else
            selectedStems.append(stem);
    } else {
        selectedStems = {stem};
    }
    stemCrop = {};
}

void ImportScreenChoices::toggleMultiSelect() {
    multiSelect = !multiSelect;
    // Vocals, bass and piano shrink to vocals, the first one chosen. With one stem or none the
    // selection doesn't change, so its trim range survives.
    if (!multiSelect && selectedStems.size() > 1) {
        selectedStems = {selectedStems.first()};
        stemCrop = {};
    }
}

bool ImportScreenChoices::onFlowState(const AudioImportState& state) {
    if (holds<AudioImportPicked>(state) || holds<AudioImportSplit>(state)) return false;
    // A second call in a row returns false, as both ranges are already empty.
    if (crop == CropRange{} && stemCrop == CropRange{}) return false;
    crop = {};
    stemCrop = {};
    return true;
}

QString ImportScreenChoices::stemTrimTitle() const {
    QStringList labels;
    for (StemType s : selectedStems) labels.append(displayLabel(s));
    return QStringLiteral("Preview & trim ") + labels.join(QStringLiteral(" + "));
}

QString ImportScreenChoices::stemCropperKey() const {
    QStringList names;
    // The order of choosing counts: the same stems picked in another order give another key.
    for (StemType s : selectedStems) names.append(toWireString(s));
    return names.join(QLatin1Char('+'));
}

RouteLink routeLinkFrom(const QVariant& arguments, bool argumentsFromQuery) {
    // Arguments that aren't a map give an empty link that starts nothing.
    if (arguments.typeId() != QMetaType::QVariantMap) return {};
    const QVariantMap map = arguments.toMap();
    RouteLink link;
    link.url = map.value(QStringLiteral("url")).toString();
    // Lowered before the comparison, so "YouTube" matches too; a missing key becomes an empty
    // string.
    const QString source = map.value(QStringLiteral("source")).toString().toLower();
    static const QStringList sources{QStringLiteral("youtube"), QStringLiteral("spotify"),
                                     QStringLiteral("tiktok"), QStringLiteral("instagram")};
    // A link from outside (a route name's query) only fills the field.
    link.startImport = !argumentsFromQuery && sources.contains(source) && !link.url.isEmpty();
    return link;
}

QString stemSummaryText(int stems, qint64 processingMs) {
    return QString::number(stems) + QStringLiteral(" stems ready  \u00B7  ") +
           QString::number(double(processingMs) / 1000.0, 'f', 1) + QLatin1Char('s');
}

QString fileSizeText(qint64 bytes) {
    // Counts 1024 × 1024 bytes as one MB, so 5242880 bytes read "5.0 MB".
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

QString stemMark(StemType stem) {
    switch (stem) {
        case StemType::vocals:
            return QStringLiteral("\U0001F3A4");
        case StemType::drums:
            return QStringLiteral("\U0001F941");
        case StemType::bass:
            return QStringLiteral("\U0001F3B8");
        case StemType::other:
            return QStringLiteral("\U0001F3B5");
        case StemType::guitar:
            return QStringLiteral("\U0001F3B8");
        case StemType::piano:
            return QStringLiteral("\U0001F3B9");
    }
    return {};
}

QString stemModelTitle(StemModel model) {
    return model == StemModel::htdemucs ? QStringLiteral("4-stem (vocals, drums, bass, other)")
                                        : QStringLiteral("6-stem (+ guitar, piano)");
}

QString stemModelDescription(StemModel model) {
    return model == StemModel::htdemucs
               ? QStringLiteral("Highest separation quality, optimized for acoustic piano.")
               : QStringLiteral(
                     "Extracts additional piano and guitar tracks. Takes slightly longer to "
                     "split.");
}

}  // namespace md
