/*
 * Stores a page image in a temporary folder, sends its path over a method channel and chooses a
 * title from the lines that come back. The folder has to outlive the channel call, so its owner
 * sits in the coroutine frame across the co_await. The choice first drops lines by position and by
 * the look of their text, then takes the one covering the largest area. Errors from the call or
 * the choice are logged and leave the title empty, while folder and write errors are thrown before
 * that try block.
 */
#include "shared/utils/title_extractor.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>

#include "core/log.h"
#include "core/method_channel.h"

namespace md {
namespace {

constexpr char kLog[] = "TitleExtractor";
constexpr char kImageName[] = "melodrift_title_ocr.jpg";

struct _Candidate {
    QString text;
    double height = 0;
    double width = 0;
};

const QRegularExpression& _numericPattern() {
    static const QRegularExpression re(QStringLiteral("^[\\d/\\s.,;:]+$"));
    return re;
}

// The extension figure may also follow the quality (Am7, C#maj7).
const QRegularExpression& _chordPattern() {
    // Titles can look close to chords, so the whole text must match: "Bbm7" and "Fadd9" are
    // dropped, "Fade" is kept.
    static const QRegularExpression re(
        QStringLiteral("^[A-G][#b♯♭]?\\d*(?:m|maj|min|dim|aug|sus\\d?|add\\d?)?\\d*$"));
    return re;
}

bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

double requiredNumber(const QVariantMap& line, const char* key) {
    const QVariant v = line.value(QString::fromLatin1(key));
    // A missing key gives an invalid QVariant, which fails this test too.
    if (!isNumber(v))
        throw TitleLineError(QStringLiteral("recognised line without a number \"%1\"").arg(key));
    return v.toDouble();
}

bool mostlyAsciiLetters(const QString& text) {
    int letters = 0;
    for (QChar c : text) letters += (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    // Spaces, digits and marks count in the size: "Op. 9 No" has 4 letters in 8 characters and
    // just passes.
    return letters * 2 >= text.size();
}

// The first ASCII letter decides, so "1. Allegro" passes and "1. allegro" does not.
bool startsUpperCase(const QString& text) {
    for (QChar c : text) {
        if (c >= u'A' && c <= u'Z') return true;
        if (c >= u'a' && c <= u'z') return false;
    }
    return false;
}

// Removes the private folder however the call ends.
struct ScratchDir {
    std::optional<QTemporaryDir> dir;
    ~ScratchDir() {
        // Removing explicitly, rather than leaving it to QTemporaryDir's destructor, lets a
        // failure be logged.
        if (dir && !dir->remove())
            log::write(kLog, QStringLiteral("could not remove ") + dir->path());
    }
};

}  // namespace

QString TitleExtractor::pickTitle(const QVariantList& lines) {
    if (lines.isEmpty()) return QString();
    double bottom = 0;
    // No page height is passed in, so the lowest line's bottom edge stands for it.
    for (const QVariant& v : lines) bottom = std::max(bottom, requiredNumber(v.toMap(), "bottom"));
    if (bottom <= 0) return QString();
    // Coordinates up to 1 are taken as fractions of the page: with the lowest line at 0.6 the
    // limit below is 0.35, not 0.21.
    if (bottom <= 1) bottom = 1;

    std::optional<_Candidate> best;
    for (const QVariant& v : lines) {
        const QVariantMap line = v.toMap();
        const QVariant rawText = line.value(QStringLiteral("text"));
        if (rawText.typeId() != QMetaType::QString)
            throw TitleLineError(QStringLiteral("recognised line without \"text\""));
        // Both numbers are read before any filter, so a malformed line throws even if it would
        // have been dropped.
        const double centerY = requiredNumber(line, "centerY");
        const double height = requiredNumber(line, "height");
        // With a bottom of 2000, lines centred below 700 are dropped.
        if (centerY > 0.35 * bottom) continue;
        const QString text = rawText.toString().trimmed();
        if (text.size() < 4) continue;
        if (_numericPattern().match(text).hasMatch()) continue;
        if (_chordPattern().match(text).hasMatch()) continue;
        if (!mostlyAsciiLetters(text)) continue;
        if (!startsUpperCase(text)) continue;
        const QVariant rawWidth = line.value(QStringLiteral("width"));
        // Without a width the height stands in, which makes the area the height squared.
        const double width =
            rawWidth.isValid() && !rawWidth.isNull() ? requiredNumber(line, "width") : height;
        // A 40 by 300 line (12000) beats a 60 by 150 one (9000); on a tie the earlier line stays.
        if (!best || height * width > best->height * best->width)
            best = _Candidate{text, height, width};
    }
    return best ? best->text : QString();
}

Task<QString> TitleExtractor::fromBytes(QByteArray imageBytes, QString tempRoot) {
    ScratchDir scratch;
    const QString root = tempRoot.isEmpty() ? QDir::tempPath() : tempRoot;
    scratch.dir.emplace(root + QStringLiteral("/melodrift-ocr-XXXXXX"));
    if (!scratch.dir->isValid())
        throw TitleImageError(QStringLiteral("Could not create a temporary folder: ") +
                              scratch.dir->errorString());
    const QString path = scratch.dir->filePath(QString::fromLatin1(kImageName));
    {
        QFile file(path);
        // The flush brings out write errors that buffering would hide, and the end of this block
        // closes the file before the service is given its path.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(imageBytes) != imageBytes.size() || !file.flush())
            throw TitleImageError(QStringLiteral("Could not write the page image: ") +
                                  file.errorString());
    }

    QString title;
    try {
        const MethodChannel channel(kTextRecognitionChannel);
        QVariantMap args{{QStringLiteral("filePath"), path}};
        auto call = channel.invokeMethod(QStringLiteral("extractText"), args);
        const QVariant answer = co_await std::move(call);
        const QVariantList lines = answer.toList();
        if (!lines.isEmpty()) title = pickTitle(lines);
    } catch (const std::exception& e) {
        log::write(kLog, QStringLiteral("no title: ") + errorText(e));
    }
    co_return title;
}

}  // namespace md
