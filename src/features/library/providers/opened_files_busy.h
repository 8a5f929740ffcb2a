// True while a file that the operating system opened is being handled; the
// splash does not navigate meanwhile. Set by the opened-files service.
#pragma once
#include "core/notifier.h"

namespace md {
ValueNotifier<bool>& openedFilesBusyProvider();
}
