/*
 * Turns downloaded bytes into MusicXML text. Bytes that start like markup are decoded directly;
 * others are opened as an in-memory zip. Entry names are listed in index order, so a position in
 * the list is also the zip index used for reading. The entry named by the container file comes
 * first, then a scan for a suitable name, and a failure on the zip path surfaces as
 * ScoreFormatError.
 */
#include "features/discover/data/catalog_archive.h"

#include <zip.h>

#include <QRegularExpression>
#include <memory>

#include "shared/utils/zip_directory.h"

namespace md {
namespace {

struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

const QString kUnreadable = QStringLiteral("the .mxl archive could not be read");

[[noreturn]] void tooManyEntries() {
    throw ScoreFormatError(QStringLiteral("the .mxl archive lists more than %1 entries")
                               .arg(kCatalogEntryCountLimit));
}

// The archive reads from the caller's buffer without copying it, so the bytes must outlive the
// returned handle.
Archive openArchive(const QByteArray& bytes) {
    if (bytes.isEmpty()) throw ScoreFormatError(kUnreadable);
    // The directory is built whole at open: a huge one is refused unread.
    if (const auto declared = declaredZipEntries(bytes);
        declared && *declared > kCatalogEntryCountLimit)
        tooManyEntries();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        // A successful open hands the source to the archive; only after a failed one does it still
        // have to be freed here.
        if (source) zip_source_free(source);
        throw ScoreFormatError(kUnreadable);
    }
    // The declared count can be absent or differ from what was actually listed, so the opened
    // archive is counted again.
    if (quint64(zip_get_num_entries(archive, 0)) > kCatalogEntryCountLimit) {
        zip_discard(archive);
        tooManyEntries();
    }
    return Archive(archive);
}

QString readEntry(zip_t* archive, zip_uint64_t index) {
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) throw ScoreFormatError(kUnreadable);
    QByteArray out;
    char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), chunk, sizeof chunk);
        if (n < 0) throw ScoreFormatError(kUnreadable);
        if (n == 0) break;
        // Counts the bytes really unpacked and checks before appending, so an entry of exactly the
        // limit passes and the buffer never grows beyond it.
        if (out.size() + n > kCatalogEntryLimit)
            throw ScoreFormatError(QStringLiteral("an entry of the .mxl archive is too large"));
        out.append(chunk, qsizetype(n));
    }
    return QString::fromUtf8(out);
}

}  // namespace

// The first byte that is not a tab, line break or space decides: "\n <a" is text, "PK" is not.
// Empty or blank input is not text either.
bool looksLikeText(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (c == 9 || c == 10 || c == 13 || c == 32) continue;
        return c == '<';
    }
    return false;
}

QString catalogMusicXml(const QByteArray& bytes) {
    if (looksLikeText(bytes)) return QString::fromUtf8(bytes);
    Archive archive = openArchive(bytes);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    QList<QString> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_RAW);
        // An unavailable name still takes a place, which keeps list positions equal to zip
        // indexes.
        names.append(name ? QString::fromUtf8(name) : QString());
    }
    const qsizetype container = names.indexOf(QStringLiteral("META-INF/container.xml"));
    if (container >= 0) {
        static const QRegularExpression fullPath(QStringLiteral("full-path=\"([^\"]+)\""));
        const QRegularExpressionMatch m =
            fullPath.match(readEntry(archive.get(), zip_uint64_t(container)));
        if (m.hasMatch()) {
            const qsizetype root = names.indexOf(m.captured(1));
            // A container that names a missing entry is no error; the scan below takes over.
            if (root >= 0) return readEntry(archive.get(), zip_uint64_t(root));
        }
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        if (name.startsWith(QStringLiteral("META-INF/"))) continue;
        if (name.endsWith(QStringLiteral(".xml")) || name.endsWith(QStringLiteral(".musicxml")))
            return readEntry(archive.get(), zip_uint64_t(i));
    }
    throw ScoreFormatError(QStringLiteral("no MusicXML entry found in .mxl archive"));
}

}  // namespace md
