// BRISVEL_PROGRAM_EXPORT marks what libbrisvel offers the program's own front end (app/ and gui/)
// besides the SDK: the program's entry point, the form objects the Qt views show and the UI
// services they implement. No installed header declares any of it.
#pragma once

#include "brisvel/Export.h"

#define BRISVEL_PROGRAM_EXPORT BRISVEL_EXPORT
