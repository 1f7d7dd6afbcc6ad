// The device layer's file descriptors are the common UniqueFd.
#pragma once

#include "common/UniqueFd.h"

namespace brisvel::rapi {
using brisvel::UniqueFd;
}  // namespace brisvel::rapi
