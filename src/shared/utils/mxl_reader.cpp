/*
 * Opens the archive over the caller's bytes, reads the container entry, takes the score's path
 * from it and reads that entry as strict UTF-8. Limits on the number of entries and on the size of
 * an entry apply along the way, before the data they guard is gathered in full. The libzip handles
 * sit in unique_ptrs once they are open, so an exception at a later step still releases them. The
 * archive points into the bytes, which must stay alive and unchanged until it is closed.
 */
#include "shared/utils/mxl_reader.h"

#include <zip.h>

#include <QStringList>
#include <memory>
#include <pugixml.hpp>

#include "shared/utils/import_exception.h"
#include "shared/utils/strict_utf8.h"
#include "shared/utils/zip_directory.h"

namespace md {
namespace {
// Used wherever libzip itself reports a failure, so the user sees one message for a bad archive,
// an unopenable entry and a broken read.
const QString kCorrupt = QStringLiteral("Could not open .mxl file \u2014 it may be corrupted.");

// Discarding closes the archive without trying to write anything back.
struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

[[noreturn]] void tooManyEntries(quint64 count) {
    throw ImportException(
        QStringLiteral("Invalid .mxl: the archive lists %1 entries; a score archive holds at most %2.")
            .arg(count)
            .arg(kMxlEntryCountLimit));
}

// The archive returned still refers to the bytes, so the caller must keep them for as long as it
// holds the archive.
Archive openArchive(const QByteArray& bytes) {
    // libzip takes no bytes at all for an empty archive; a file is not one.
    if (bytes.isEmpty()) throw ImportException(kCorrupt);
    // The directory is built whole at open: a huge one is refused unread.
    if (const auto declared = declaredZipEntries(bytes); declared && *declared > kMxlEntryCountLimit)
        tooManyEntries(*declared);
    // The error record serves both calls below and has to be finished on each way out, once and
    // after its last use.
    zip_error_t error;
    zip_error_init(&error);
    // The buffer is not copied: `bytes` outlives the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()),
                                                    0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw ImportException(kCorrupt);
    }
    // On success the archive takes over the source and frees it when discarded. On failure the
    // source still belongs to this function, hence the explicit free below.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        throw ImportException(kCorrupt);
    }
    // Counted again from the opened directory, because the count declared in the bytes may be
    // absent or differ. A negative result would turn into a huge unsigned number and be refused
    // too.
    if (const zip_int64_t n = zip_get_num_entries(archive, 0); quint64(n) > kMxlEntryCountLimit) {
        // The raw pointer has no owner yet, so it must be released by hand before the throw.
        zip_discard(archive);
        tooManyEntries(quint64(n));
    }
    return Archive(archive);
}

// An archive's first bytes: a local entry, or the end record of an empty one.
bool isArchive(const QByteArray& bytes) {
    return bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06");
}

// A name that would leave the archive if it were a path: absolute, with a
// drive letter, or with a ".." segment (either separator).
bool escapesArchive(const QString& name) {
    // "/a.xml", "C:a.xml" and "x\..\a.xml" are caught. Segments are compared whole, so "a..b.xml"
    // passes.
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) return true;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) return true;
    QString unified = name;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return unified.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

// Exact, case-sensitive, full-path lookup; -1 when absent.
zip_int64_t locate(zip_t* archive, const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    return zip_name_locate(archive, utf8.constData(), 0);
}

// Reads at most kMxlEntryLimit bytes; a declared size is not trusted.
QByteArray readEntry(zip_t* archive, zip_int64_t index, const QString& name) {
    const QString tooLarge =
        QStringLiteral("Invalid .mxl: entry \"%1\" is too large (over 32 MiB uncompressed).")
            .arg(name);
    zip_stat_t st;
    zip_stat_init(&st);
    // A cheap early refusal when the directory already states too large a size. The count kept in
    // the loop below is what enforces the limit.
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
        st.size > zip_uint64_t(kMxlEntryLimit))
        throw ImportException(tooLarge);
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, zip_uint64_t(index), 0));
    if (!file) throw ImportException(kCorrupt);
    QByteArray out;
    char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), chunk, sizeof chunk);
        if (n < 0) throw ImportException(kCorrupt);
        if (n == 0) break;
        // Tested before the append, so the result never grows past the limit; an entry of exactly
        // 33,554,432 bytes is still accepted.
        if (out.size() + n > kMxlEntryLimit) throw ImportException(tooLarge);
        out.append(chunk, qsizetype(n));
    }
    return out;
}

// Takes the first element in document order named exactly "rootfile", so the enclosing "rootfiles"
// does not match. A missing element and a missing or empty full-path attribute all end as an empty
// path and the same exception.
QString firstRootfilePath(const QString& containerXml) {
    const QByteArray utf8 = containerXml.toUtf8();
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default,
                        pugi::encoding_utf8);
    if (!parsed) throw ImportException(QStringLiteral("Invalid .mxl: could not parse container.xml."));
    const pugi::xml_node rootfile = doc.find_node(
        [](const pugi::xml_node& n) { return n.type() == pugi::node_element &&
                                             std::string_view(n.name()) == "rootfile"; });
    const QString path =
        rootfile ? QString::fromUtf8(rootfile.attribute("full-path").value()) : QString();
    if (path.isEmpty())
        throw ImportException(QStringLiteral("Invalid .mxl: no rootfile path in container.xml."));
    return path;
}
}  // namespace

QString extractMusicXmlFromMxl(const QByteArray& bytes) {
    Archive archive = openArchive(bytes);
    const QString containerName = QStringLiteral("META-INF/container.xml");
    const zip_int64_t containerIndex = locate(archive.get(), containerName);
    if (containerIndex < 0)
        throw ImportException(QStringLiteral("Invalid .mxl: missing META-INF/container.xml."));
    const QString container =
        decodeUtf8Strict(readEntry(archive.get(), containerIndex, containerName));
    // The path comes from the file's own text, so it is checked before it is used for the lookup.
    const QString rootPath = firstRootfilePath(container);
    if (escapesArchive(rootPath))
        throw ImportException(
            QStringLiteral("Invalid .mxl: root score file \"%1\" lies outside the archive.")
                .arg(rootPath));
    const zip_int64_t rootIndex = locate(archive.get(), rootPath);
    if (rootIndex < 0)
        throw ImportException(
            QStringLiteral("Invalid .mxl: root score file \"%1\" not found.").arg(rootPath));
    const QByteArray root = readEntry(archive.get(), rootIndex, rootPath);
    // Archives are not unpacked inside archives: one level is all a score needs.
    if (isArchive(root))
        throw ImportException(
            QStringLiteral("Invalid .mxl: root score file \"%1\" is an archive itself, not a score.")
                .arg(rootPath));
    return decodeUtf8Strict(root);
}

}  // namespace md
