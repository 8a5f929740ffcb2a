// The offer to skip the rest of a section by passing its applied piece. A
// tap on the barrier closes it; the card fades in and grows from 85 % over
// 250 ms.
#pragma once
#include <QPushButton>
#include <functional>

#include "features/practice/data/academy_links.h"

namespace md {

class ModalOverlay;

struct TestOutDialogActions {
    std::function<void()> onCancel;      // before the dialog closes
    std::function<void()> onTestOut;     // before it closes
    std::function<void()> afterTestOut;  // after it closed
};

ModalOverlay* showTestOutDialog(QWidget* context, int section, const AcademyNode& node,
                                TestOutDialogActions actions);

QString testOutTitle(int section);

}  // namespace md
