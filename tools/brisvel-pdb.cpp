// brisvel-pdb: shows a Palm database file, record database (PDB) or resource database (PRC):
// its header and record or resource list for a person or as JSON (info), or every record or
// resource and block in hex (dump). It opens exactly the file it is given; record databases are
// decoded by the engine's layout reader, so what it shows is what conduits get.
#include <exception>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pdb/PdbImage.h"
#include "tools/PdbReport.h"

namespace {

using namespace brisvel::pdbtool;

constexpr int kExitBadFile = 2;
constexpr int kExitUsage = 64;

const char* const kUsage =
    "Usage: brisvel-pdb info [--json] FILE\n"
    "       brisvel-pdb dump FILE\n"
    "       brisvel-pdb --help | --version\n"
    "\n"
    "Shows a Palm database file, a record database (PDB) or a resource database (PRC), as\n"
    "Brisvel reads it. FILE is opened as given; no extension is added.\n"
    "  info         the header (times, named attribute flags) and the record list (flags and\n"
    "               category of each record) or the resource list (type and id of each)\n"
    "  info --json  the same as one JSON object\n"
    "  dump         every record or resource with its bytes in hex, then the AppInfo and\n"
    "               SortInfo blocks\n"
    "\n"
    "Exit status: 0 done, 2 the file cannot be read or is not a well-formed database file,\n"
    "64 wrong usage.\n";

int Usage(const std::string& problem) {
    std::cerr << "brisvel-pdb: " << problem << "\n" << kUsage;
    return kExitUsage;
}

int Show(const std::string& command, bool json, const std::string& path) {
    PdbImage image;
    std::string error;
    if (!LoadPdbImage(path, image, error)) {
        std::cerr << "brisvel-pdb: " << error << "\n";
        return kExitBadFile;
    }
    if (command == "dump") {  // written as it is made: a dump can be many times the file
        Dump(image, std::cout);
        std::cout.flush();
        return std::cout.good() ? 0 : 1;
    }
    std::ostringstream out;
    if (json) {
        InfoJson(image, out);
    } else {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        Info(image, ec ? path : absolute.lexically_normal().string(), out);
    }
    std::cout << out.str() << std::flush;
    return std::cout.good() ? 0 : 1;
}

int Run(const std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "brisvel-pdb (Brisvel) " << BRISVEL_VERSION << "\n";
        return 0;
    }
    if (args.empty()) return Usage("a command is needed");
    const std::string& command = args[0];
    if (command != "info" && command != "dump") return Usage("unknown command " + command);
    if (command == "info" && args.size() == 3 && args[1] == "--json")
        return Show(command, true, args[2]);
    if (args.size() == 2 && !args[1].empty() && args[1].rfind("--", 0) != 0)
        return Show(command, false, args[1]);
    return Usage("wrong arguments for " + command);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << "brisvel-pdb: " << e.what() << "\n";
        return kExitBadFile;
    }
}
