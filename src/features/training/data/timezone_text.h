// The time zone as the back end stores it: "UTC+05:30", "UTC-09:30".
#pragma once
#include <QString>

namespace md {

QString timezoneText(int offsetFromUtcSeconds);

}  // namespace md
