/*
 * Registers the font files of a folder with Qt, then fills Qt's substitution lists so that text
 * asking for a missing family still finds a font. The files must be added before availability is
 * tested, because both use the same font database. Fonts built later by family name pick up the
 * substitutes without further code.
 */
#include "core/theme/app_fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <algorithm>

#include "core/assets.h"
#include "core/log.h"

namespace md {

QString AppFonts::fontsDirectory() {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/assets/fonts");
    if (QDir(beside).exists()) return beside;
    return sourceAssetsRoot() + QStringLiteral("/fonts");
}

QStringList AppFonts::load(const QString& directory) {
    QStringList loaded;
    const QDir dir(directory);
    const auto files = dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(file));
        // Qt gives -1 for a file it cannot use. The other files are still loaded, and the
        // availability test below catches a family lost this way.
        if (id < 0) {
            log::write(QStringLiteral("Fonts"), QStringLiteral("could not load ") + file);
            continue;
        }
        // Several files can hold weights of one family, so its name is listed once.
        for (const QString& family : QFontDatabase::applicationFontFamilies(id))
            if (!loaded.contains(family)) loaded.append(family);
    }
    // Substitutes keep the look close when a family is missing: a humanist
    // sans for the two text families, a monospace for the labels.
    for (const QString& family : {display, body, mono}) {
        if (isAvailable(family)) continue;
        log::write(QStringLiteral("Fonts"), family + QStringLiteral(" missing in ") + directory +
                                                QStringLiteral("; using a substitute"));
        QFont::insertSubstitutions(family, family == mono
                                               ? QStringList{QStringLiteral("DejaVu Sans Mono")}
                                               : QStringList{QStringLiteral("DejaVu Sans")});
    }
    // A title in Chinese, Japanese or Korean is drawn from these, whatever
    // the system's own fallback order.
    if (!std::any_of(cjk.begin(), cjk.end(), isAvailable))
        log::write(QStringLiteral("Fonts"),
                   QStringLiteral("no CJK font installed (fonts-noto-cjk); "
                                  "such titles show as boxes"));
    // Added after the loop above so that a missing family tries its DejaVu substitute first and
    // the CJK fonts next. Families that are present get the CJK list too.
    for (const QString& family : {display, body, mono}) QFont::insertSubstitutions(family, cjk);
    return loaded;
}

// The name must match exactly, including upper and lower case.
bool AppFonts::isAvailable(const QString& family) {
    return QFontDatabase::families().contains(family);
}

QFont AppFonts::font(const QString& family, qreal pixelSize, QFont::Weight weight) {
    QFont f(family);
    // Qt needs a pixel size above 0 and takes whole pixels here: 13.5 becomes 14, and 0.3 rounds
    // to 0 and is raised to 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(weight);
    return f;
}

}  // namespace md
