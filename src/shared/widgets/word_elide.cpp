/*
 * Shortens text by dropping words from its end until the rest and an ellipsis fit the width,
 * falling back to Qt's cut inside a word when no whole word is left.
 */
#include "shared/widgets/word_elide.h"

#include <QStringList>

namespace md {
namespace {
// Separators that read wrongly before an ellipsis ("MP3 · WAV ·…").
bool isDangling(const QString& word) {
    for (const QChar c : word)
        if (c.isLetterOrNumber()) return false;
    return true;
}
}  // namespace

QString elideAtWord(const QFontMetrics& metrics, const QString& text, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString ellipsis = QStringLiteral("…");
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    while (!words.isEmpty()) {
        // The full text is known not to fit, so each pass drops a word before measuring: "MP3 ·
        // WAV · FLAC" loses FLAC, then the dangling dot, and is tried as "MP3 · WAV…".
        words.removeLast();
        while (!words.isEmpty() && isDangling(words.last())) words.removeLast();
        if (words.isEmpty()) break;
        const QString candidate = words.join(QLatin1Char(' ')) + ellipsis;
        if (metrics.horizontalAdvance(candidate) <= width) return candidate;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

}  // namespace md
