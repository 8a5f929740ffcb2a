// JSON whose member order matters on the wire: writing an object member by
// member, and reading the member names of one nested object in the order
// the text lists them (QJsonObject sorts its keys).
#pragma once
#include <QByteArray>
#include <QJsonValue>
#include <QStringList>

namespace md {

class OrderedJsonWriter {
public:
    void add(const QString& key, const QJsonValue& value);
    QByteArray finish() const { return "{" + body_ + "}"; }

private:
    QByteArray body_;
};

// Names of the members of the object held by the top-level member `member`,
// in text order; empty when there is none or the text is malformed.
QStringList memberOrderOf(const QByteArray& json, const QString& member);

}  // namespace md
