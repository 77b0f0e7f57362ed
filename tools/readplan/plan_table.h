// The plan as the table readplan prints: the camera and exposure, one row
// per enabled region with its image, the totals, the capture list, the EMS,
// the timing and every reason the capture would fail.
#pragma once

#include <string>

#include "tools/readplan/plan.h"

namespace readplan {

std::string plan_table(const Plan& plan);

}  // namespace readplan
