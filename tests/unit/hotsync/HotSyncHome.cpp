// The PRC files of the HotSync tests: header, 10-byte resource entries, filler, then the data.
#include "HotSyncHome.h"

namespace brisvel::hotsynctest {

std::vector<uint8_t> BuildPrc(const std::string& name, const std::string& creator,
                              const std::vector<TestResource>& resources) {
    pdbtest::Layout layout;
    layout.name = name;
    layout.type = "appl";
    layout.creator = creator;
    std::vector<uint8_t> file = pdbtest::Build(layout);  // header and filler, no records
    file.resize(78);
    pdbtest::PutBig(file, 32, 0x0001, 2);  // a resource database
    pdbtest::PutBig(file, 76, static_cast<uint32_t>(resources.size()), 2);
    uint32_t at = static_cast<uint32_t>(78 + 10 * resources.size() + 2);
    for (const TestResource& r : resources) {
        const size_t entry = file.size();
        file.resize(entry + 10);
        for (int i = 0; i < 4; ++i) file[entry + i] = static_cast<uint8_t>(r.type[i]);
        pdbtest::PutBig(file, entry + 4, r.id, 2);
        pdbtest::PutBig(file, entry + 6, at, 4);
        at += static_cast<uint32_t>(r.data.size());
    }
    file.resize(file.size() + 2);
    for (const TestResource& r : resources) file.insert(file.end(), r.data.begin(), r.data.end());
    return file;
}

}  // namespace brisvel::hotsynctest
