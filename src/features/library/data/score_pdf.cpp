/*
 * Turns a score picture into a one-page A4 PDF held in memory. The picture is decoded first, both
 * to reject unreadable data and to cross-check the size and component count read from the JPEG
 * header. A JPEG that passes is embedded byte for byte, and other readable data is re-encoded. The
 * assembler then appends numbered objects to one buffer and records where each begins, since the
 * closing table needs those offsets. Objects refer to each other by number, so the order in which
 * they are added is part of the format.
 */
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <optional>
#include <vector>

#include "features/library/data/export_service.h"

// The page is written by hand rather than through QPdfWriter: its writer
// rounds the media box to whole points, and A4 is not a whole number of them.
// The JPEG also goes in as it is, without a second lossy encoding.

namespace md {
namespace {

constexpr double kPageWidthPoints = 595.275590551181;    // A4, 210 mm
constexpr double kPageHeightPoints = 841.8897637795275;  // 297 mm
constexpr double kMarginPoints = 56.69291338582677;      // 2 cm
constexpr int kReencodeQuality = 92;

// Local to this file, so callers elsewhere can catch it only as an AppError.
class PdfBuildError : public AppError {
public:
    using AppError::AppError;
};

struct JpegFrame {
    int width = 0;
    int height = 0;
    int components = 0;
};

// Reads the frame header; PDF readers take baseline and progressive JPEGs.
std::optional<JpegFrame> readJpegFrame(const QByteArray& jpeg) {
    // The cast to unsigned matters: where char is signed, a raw 0xFF would compare as -1 and no
    // marker would match.
    const auto byte = [&](qsizetype i) { return quint8(jpeg.at(i)); };
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return std::nullopt;
    qsizetype i = 2;
    while (i + 4 <= jpeg.size()) {
        if (byte(i) != 0xFF) return std::nullopt;
        const quint8 marker = byte(i + 1);
        if (marker == 0xFF) {
            ++i;  // fill byte
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the scan
        const int length = (byte(i + 2) << 8) | byte(i + 3);
        if (length < 2 || i + 2 + length > jpeg.size()) return std::nullopt;
        // C4, C8 and CC lie in the frame range but are not frame headers, so they are stepped over
        // like other segments.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Eight bytes of length guarantee that the reads up to i + 9 stay inside the data.
            if (length < 8) return std::nullopt;
            JpegFrame f;
            // Height comes before width, high byte first: 0x04 0xB0 gives 1200.
            f.height = (byte(i + 5) << 8) | byte(i + 6);
            f.width = (byte(i + 7) << 8) | byte(i + 8);
            f.components = byte(i + 9);
            // Only baseline and progressive Huffman frames are portable.
            if (marker != 0xC0 && marker != 0xC1 && marker != 0xC2) return std::nullopt;
            return f;
        }
        // The length counts its own two bytes but not the marker's two.
        i += 2 + length;
    }
    return std::nullopt;
}

QByteArray reencoded(const QImage& image) {
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(kReencodeQuality);
    // RGB888 drops any alpha and gives the three components that /DeviceRGB needs.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
        throw PdfBuildError(QStringLiteral("the score image cannot be encoded"));
    return jpeg;
}

// Fixed notation, because PDF numbers have no exponent form; the page width becomes 595.2756.
QByteArray number(double value) {
    return QByteArray::number(value, 'f', 4);
}

class PdfAssembler {
public:
    PdfAssembler() { out_ = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"; }

    void object(const QByteArray& body) {
        // The offset is stored before the number is written, so the first object is 1 and
        // offsets_[0] belongs to it.
        offsets_.push_back(out_.size());
        out_ += QByteArray::number(qsizetype(offsets_.size())) + " 0 obj\n" + body + "\nendobj\n";
    }
    void stream(const QByteArray& dictionary, const QByteArray& data) {
        // /Length covers the data alone, not the line break before endstream.
        object("<< " + dictionary + " /Length " + QByteArray::number(data.size()) +
               " >>\nstream\n" + data + "\nendstream");
    }
    QByteArray finish(int root, int info) {
        const qsizetype xref = out_.size();
        // One more than the objects added, for the free entry 0 that opens the table.
        const QByteArray count = QByteArray::number(qsizetype(offsets_.size()) + 1);
        out_ += "xref\n0 " + count + "\n0000000000 65535 f \n";
        // Each entry must be exactly 20 bytes, as readers seek into the table by object number;
        // hence the zero padding and the space before the line break.
        for (qsizetype offset : offsets_)
            out_ += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        out_ += "trailer\n<< /Size " + count + " /Root " + QByteArray::number(root) +
                " 0 R /Info " + QByteArray::number(info) + " 0 R >>\nstartxref\n" +
                QByteArray::number(xref) + "\n%%EOF\n";
        return out_;
    }

private:
    QByteArray out_;
    std::vector<qsizetype> offsets_;
};

}  // namespace

QByteArray buildScorePdf(const QByteArray& jpeg) {
    QImage image;
    if (!image.loadFromData(jpeg) || image.isNull())
        throw PdfBuildError(QStringLiteral("the score image cannot be read"));
    QByteArray data = jpeg;
    std::optional<JpegFrame> frame = readJpegFrame(data);
    if (!frame || (frame->components != 1 && frame->components != 3) ||
        frame->width != image.width() || frame->height != image.height()) {
        data = reencoded(image);
        // Read again so that the size and colour space describe the bytes embedded, not the input.
        frame = readJpegFrame(data);
        if (!frame) throw PdfBuildError(QStringLiteral("the score image cannot be encoded"));
    }

    const QSizeF page(kPageWidthPoints, kPageHeightPoints);
    const QSizeF box(page.width() - 2 * kMarginPoints, page.height() - 2 * kMarginPoints);
    // Scales up as well as down. A square picture becomes 481.8898 points wide, with x at 56.6929
    // and y at 180.
    const QSizeF fitted = QSizeF(frame->width, frame->height).scaled(box, Qt::KeepAspectRatio);
    const double x = (page.width() - fitted.width()) / 2;
    const double y = (page.height() - fitted.height()) / 2;

    PdfAssembler pdf;
    // The numbers written into these bodies rely on call order: catalog 1, page tree 2, page 3,
    // image 4, drawing 5, info 6. An object inserted between them shifts every later reference,
    // including those passed to finish.
    pdf.object("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(page.width()) + " " +
               number(page.height()) +
               "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>");
    pdf.stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(frame->width) +
                   " /Height " + QByteArray::number(frame->height) + " /ColorSpace " +
                   (frame->components == 1 ? "/DeviceGray" : "/DeviceRGB") +
                   " /BitsPerComponent 8 /Filter /DCTDecode",
               data);
    // White paper first: readers that draw pages on a transparent canvas
    // show the margins white too.
    pdf.stream("", "q 1 1 1 rg 0 0 " + number(page.width()) + " " + number(page.height()) +
                       " re f Q q " + number(fitted.width()) + " 0 0 " + number(fitted.height()) +
                       " " + number(x) + " " + number(y) + " cm /Im0 Do Q");
    pdf.object("<< /Creator (Melodrift) /Producer (Melodrift) >>");
    return pdf.finish(1, 6);
}

}  // namespace md
