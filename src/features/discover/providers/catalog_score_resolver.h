// The catalogue step of "/score" resolution: the song's detail, its score
// address (hosted on demand, else the versions'), the download, the
// catalogue cache (awaited), then the current score when the shell is
// still shown. Failures propagate; the resolution logs them.
#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/async.h"

namespace md {

Task<> resolveCatalogScore(QString slug, QString wantedId, QPointer<QWidget> shell);

}  // namespace md
