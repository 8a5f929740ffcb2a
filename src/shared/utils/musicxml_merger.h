// Joins recognised pages, each a whole MusicXML document, into one score:
// the measures of every later page are appended to the matching parts of the
// first page and all measures are renumbered. Only measures travel; the
// first page keeps its header, part list and part ids.
#pragma once
#include <QString>
#include <QStringList>

#include "core/errors.h"

namespace md {

// A merge that would lose a page. `page` counts from 1.
class MergeError : public AppError {
public:
    MergeError(int page, const QString& message) : AppError(message), page_(page) {}
    int page() const { return page_; }

private:
    int page_;
};

class MusicXmlMerger {
public:
    // No pages give "", one page comes back unchanged. Throws MergeError when
    // a page cannot be read as XML, or when the first page has no parts to
    // take the later pages' measures; other failures log a line and return
    // the first page unchanged.
    static QString merge(const QStringList& pages);
};

}  // namespace md
