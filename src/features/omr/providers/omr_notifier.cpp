#include "features/omr/providers/omr_notifier.h"

namespace md {

OmrNotifier& OmrNotifier::instance() {
    static OmrNotifier n;
    return n;
}

OmrProgressNotifier& OmrNotifier::progress() {
    static OmrProgressNotifier p;
    return p;
}

void OmrNotifier::setRepository(std::shared_ptr<OmrRepository> repository) {
    repo_ = std::move(repository);
}

void OmrNotifier::setResult(OmrResult result) {
    OmrState s;
    s.result = std::move(result);
    setState(std::move(s));
}

void OmrNotifier::reset() { setState(OmrState{}); }

}  // namespace md
