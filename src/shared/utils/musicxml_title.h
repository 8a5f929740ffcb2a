// The title a MusicXML text carries: its first non-blank work title, else its
// first non-blank movement title, else "" (also for text that is not XML).
#pragma once
#include <QString>
#include <pugixml.hpp>

namespace md {
QString extractMusicXmlTitle(const QString& musicXml);
// The same from a document already parsed.
QString extractMusicXmlTitle(const pugi::xml_document& doc);
}
