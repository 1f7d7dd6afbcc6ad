// The application information of a run and its AppStore.ini.
#include "brisvel/CConduitInfo.h"

namespace brisvel {

std::string CConduitInfo::StoreFileName() const {
    return appFolder_ + "/AppStore.ini";
}

}  // namespace brisvel
