// BRISVEL_EXPORT marks what libbrisvel offers to the code that links it: the SDK's classes and
// functions. The library is built with every other symbol hidden, so a conduit can reach only what
// the installed headers declare.
#pragma once

#define BRISVEL_EXPORT __attribute__((visibility("default")))
