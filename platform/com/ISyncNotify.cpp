// The conduit contract's one out-of-line member, so that its type information lives in libbrisvel
// and asking a module's object for ISyncNotify works across module boundaries.
#include "brisvel/ISyncNotify.h"

namespace brisvel {

ISyncNotify::~ISyncNotify() = default;

}  // namespace brisvel
