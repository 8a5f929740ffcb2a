// A file dropped on a window, as the drop handler receives it.
#pragma once
#include <QByteArray>
#include <QString>

namespace md {

struct DroppedFile {
    QString path;
    QByteArray bytes;  // empty when the platform supplied none
};

}  // namespace md
