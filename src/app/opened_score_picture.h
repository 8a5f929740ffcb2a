// Whether the score that a start on these files shows first has a kept
// picture of its engraved page. Read before the window exists, so only a
// file of modest size is looked at; any doubt answers no.
#pragma once
#include <QStringList>

namespace md {

// `pagesFolder` holds the kept pictures (EngravedPageStore::defaultFolder()).
bool openedScoreHasKeptPicture(const QStringList& opened, const QString& pagesFolder);

}  // namespace md
