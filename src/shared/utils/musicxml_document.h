// Whether a text is a MusicXML document: well-formed XML whose root element is
// "score-partwise" or "score-timewise". Checked before a file is stored, so
// nothing enters the library that can never be shown.
#pragma once
#include <QString>

namespace md {

struct MusicXmlCheck {
    bool ok = false;
    QString problem;  // for the log: what was wrong and where; empty when ok
    // The document declares entities of its own (a scores never does; they
    // can expand without bound and the page that draws scores ignores them).
    bool declaresEntities = false;
};

MusicXmlCheck checkMusicXmlDocument(const QString& text);

}  // namespace md
