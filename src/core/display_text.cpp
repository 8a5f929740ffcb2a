#include "core/display_text.h"

namespace md {

bool isHiddenFormatCharacter(char16_t c) {
    return c == 0x061C                      // Arabic letter mark
           || (c >= 0x200B && c <= 0x200F)  // zero-width space, non-joiner, joiner; LRM, RLM
           || (c >= 0x202A && c <= 0x202E)  // embeddings and overrides
           || (c >= 0x2060 && c <= 0x2064)  // word joiner and invisible operators
           || (c >= 0x2066 && c <= 0x2069)  // isolates
           || c == 0xFEFF;                  // zero-width no-break space
}

QString displayText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!isHiddenFormatCharacter(c.unicode())) out.append(c);
    return out;
}

QString displayText(const QString& text, qsizetype limit) {
    QString out = displayText(text);
    if (out.size() <= limit || limit < 1) return out;
    qsizetype keep = limit - 1;
    if (keep > 0 && out.at(keep - 1).isHighSurrogate()) --keep;
    out.truncate(keep);
    out.append(QChar(0x2026));
    return out;
}

}  // namespace md
