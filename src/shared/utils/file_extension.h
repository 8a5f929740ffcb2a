// File kinds by name: the extension groups shared by opened and dropped files
// and the importer.
#pragma once
#include <QString>
#include <QStringList>

namespace md {

enum class FileGroup { image, score, audio, other };

// The lower-cased text after the last "." of the text; the whole text
// lower-cased when it holds no ".".
QString extensionOf(const QString& text);
// The last segment after "/" of a path.
QString fileNameOfPath(const QString& path);
// The group of a lower-cased extension.
FileGroup fileGroupOf(const QString& extension);
// The lower-cased extensions of a group, the most usual first.
QStringList extensionsOf(FileGroup group);
// A file dialog's name filters for a group: its own types first
// ("Scores (*.musicxml *.mxl *.xml)"), "All Files (*)" last.
QStringList fileDialogFilters(FileGroup group);

}  // namespace md
