// Builds .mxl archives in memory with libzip, for hostile and odd fixtures.
#pragma once
#include <zip.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace md::test {

using Entries = QList<QPair<QByteArray, QByteArray>>;  // name, contents

// Entries are added in list order, and a repeated name replaces the earlier entry.
inline QByteArray makeZip(const Entries& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    // zip_close gives up the archive's reference to the source; this extra one keeps the buffer
    // readable afterwards.
    zip_source_keep(out);
    // libzip does not copy the data and reads it only in zip_close, so these arrays must live
    // until then.
    QList<QByteArray> keep = {};
    for (const auto& [name, data] : entries) {
        keep.append(data);
        zip_source_t* s = zip_source_buffer(archive, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        zip_file_add(archive, name.constData(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    }
    zip_close(archive);
    QByteArray bytes;
    zip_source_open(out);
    // The position at the end gives the archive's size; the second seek goes back to the start for
    // reading.
    zip_source_seek(out, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(out);
    zip_source_seek(out, 0, SEEK_SET);
    bytes.resize(qsizetype(size));
    zip_source_read(out, bytes.data(), zip_uint64_t(size));
    zip_source_close(out);
    // Gives up the extra reference taken by zip_source_keep.
    zip_source_free(out);
    zip_error_fini(&error);
    return bytes;
}

// Takes finished elements as they are, so several rootfile() results can be joined, or none given.
inline QByteArray container(const QByteArray& rootfiles) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><container><rootfiles>" + rootfiles +
           "</rootfiles></container>";
}
inline QByteArray rootfile(const QByteArray& path) {
    return "<rootfile full-path=\"" + path + "\" media-type=\"application/vnd.recordare.musicxml+xml\"/>";
}
// The title is inserted unescaped: for well-formed XML, a caller must pass & as &amp;.
inline QByteArray minimalScore(const QByteArray& title = "Tiny") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><score-partwise version=\"4.0\"><work><work-title>" + title +
           "</work-title></work><part-list><score-part id=\"P1\"><part-name>P</part-name></score-part></part-list>"
           "<part id=\"P1\"><measure number=\"1\"><note><rest/><duration>4</duration></note></measure></part>"
           "</score-partwise>";
}

}  // namespace md::test
