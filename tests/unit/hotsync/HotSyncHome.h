// A Brisvel home of its own for each HotSync test, with HotSync installed in its registry store,
// and small Palm files built in code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pdsync/HotSyncRegistry.h"
#include "support/PdbTestFiles.h"
#include "support/TempDir.h"

namespace brisvel::hotsynctest {

class HotSyncHome : public ::testing::Test {
  protected:
    HotSyncHome() { registry_.Install("/usr/bin/brisvel-hotsync"); }

    test::TempDir home_;
    test::ScopedEnv env_{"BRISVEL_HOME", home_.Path()};
    pdsync::HotSyncRegistry registry_;

    // Writes bytes to a file in the home and returns its path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = home_ / name;
        test::TempDir::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
};

struct TestResource {
    std::string type;
    uint16_t id;
    std::vector<uint8_t> data;
};

// A resource database (PRC) with the given resources, laid out as Palm writers do.
std::vector<uint8_t> BuildPrc(const std::string& name, const std::string& creator,
                              const std::vector<TestResource>& resources);

}  // namespace brisvel::hotsynctest
