/*
 * Sorts files into groups by extension and builds the filters of file dialogs from the same lists.
 * Three fixed lists hold the extensions, extensionsOf picks one by group, and both fileGroupOf and
 * fileDialogFilters go through it, so an extension added to a list reaches recognition and dialogs
 * together. The lists are matched in lower case, the form extensionOf returns.
 */
#include "shared/utils/file_extension.h"

#include <QStringList>

namespace md {

// "Suite.No1.MXL" gives "mxl", and a text that ends in a dot gives "".
QString extensionOf(const QString& text) {
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? text : text.mid(dot + 1)).toLower();
}

QString fileNameOfPath(const QString& path) {
    // Without a "/" lastIndexOf gives -1, so the cut starts at 0 and the whole text comes back.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace {
// What the page readers decode (TIFF through the image-formats plugins, HEIC
// through libheif).
const QStringList& imageExtensions() {
    static const QStringList list{
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("heic"), QStringLiteral("webp"), QStringLiteral("tif"),
        QStringLiteral("tiff"), QStringLiteral("gif"),  QStringLiteral("bmp")};
    return list;
}
const QStringList& scoreExtensions() {
    static const QStringList list{QStringLiteral("musicxml"), QStringLiteral("mxl"),
                                  QStringLiteral("xml")};
    return list;
}
const QStringList& audioExtensions() {
    static const QStringList list{QStringLiteral("mp3"), QStringLiteral("wav"),
                                  QStringLiteral("m4a"), QStringLiteral("flac"),
                                  QStringLiteral("aac"), QStringLiteral("ogg")};
    return list;
}
}  // namespace

QStringList extensionsOf(FileGroup group) {
    switch (group) {
        case FileGroup::image:
            return imageExtensions();
        case FileGroup::score:
            return scoreExtensions();
        case FileGroup::audio:
            return audioExtensions();
        case FileGroup::other:
            break;
    }
    return {};
}

FileGroup fileGroupOf(const QString& extension) {
    // The comparison is case-sensitive: "PNG" would fall through to other.
    for (FileGroup g : {FileGroup::image, FileGroup::score, FileGroup::audio})
        if (extensionsOf(g).contains(extension)) return g;
    return FileGroup::other;
}

QStringList fileDialogFilters(FileGroup group) {
    QStringList patterns;
    for (const QString& ext : extensionsOf(group)) patterns.append(QStringLiteral("*.") + ext);
    QStringList filters;
    // FileGroup::other has no patterns and no name, so its dialog offers only "All Files (*)".
    const char* name = group == FileGroup::image   ? "Images"
                       : group == FileGroup::score ? "Scores"
                       : group == FileGroup::audio ? "Audio"
                                                   : nullptr;
    if (name)
        filters.append(QString::fromLatin1(name) + QStringLiteral(" (") +
                       patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
    filters.append(QStringLiteral("All Files (*)"));
    return filters;
}

}  // namespace md
