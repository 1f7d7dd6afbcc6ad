// brisvel-pdb: shows a PDB file as the engine reads it: its header and record list for a person
// or as JSON (info), or every record and block in hex (dump). The file is opened through
// PDBDatabasePC, so what it shows is what conduits get.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "brisvel/PDBUtils.h"
#include "pdb/PDBDatabasePC.h"
#include "pdb/PDBFileSystemPC.h"

namespace {

using namespace brisvel;

constexpr int kExitBadFile = 2;
constexpr int kExitUsage = 64;

const char* const kUsage =
    "Usage: brisvel-pdb info [--json] FILE\n"
    "       brisvel-pdb dump FILE\n"
    "       brisvel-pdb --help\n"
    "\n"
    "Shows a Palm database file (PDB) as Brisvel reads it.\n"
    "  info         the header and the record list\n"
    "  info --json  the same as one JSON object\n"
    "  dump         every record with its bytes in hex, then the AppInfo and SortInfo blocks\n"
    "\n"
    "Exit status: 0 done, 2 the file cannot be read or is not a well-formed PDB file,\n"
    "64 wrong usage.\n";

std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string PalmDate(uint32_t seconds) {
    if (seconds == 0) return "never";
    try {
        return PDBUtils::PalmLongToDate(static_cast<int32_t>(seconds)).ToText().substr(0, 10);
    } catch (const std::exception&) {
        return "?";
    }
}

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void HexLines(std::ostream& out, const std::vector<uint8_t>& bytes) {
    for (size_t at = 0; at < bytes.size(); at += 16) {
        char line[100];
        int n = std::snprintf(line, sizeof line, "  %08zX ", at);
        std::string ascii;
        for (size_t i = 0; i < 16; ++i) {
            if (at + i < bytes.size()) {
                const uint8_t b = bytes[at + i];
                n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " %02X", b);
                ascii += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
            } else {
                n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "   ");
            }
        }
        out << line << "  " << ascii << "\n";
    }
}

void Info(const PDBDatabasePC& db, const std::string& path, std::ostream& out) {
    const pdbformat::Header& h = db.Header();
    auto block = [](pdbformat::Extent e) {
        return e.offset == 0
                   ? std::string("none")
                   : "offset " + Hex(e.offset, 1) + ", " + std::to_string(e.size) + " bytes";
    };
    out << "File:                " << path << "\n"
        << "Name:                " << db.PDBDatabaseName() << "\n"
        << "Type / creator:      " << db.DatabaseType() << " / " << db.CreatorId() << "\n"
        << "Attributes:          " << Hex(h.attributes, 4) << "\n"
        << "Version:             " << h.version << "\n"
        << "Created:             " << PalmDate(h.creationDate) << " (" << h.creationDate << ")\n"
        << "Modified:            " << PalmDate(h.modificationDate) << " (" << h.modificationDate
        << ")\n"
        << "Backed up:           " << PalmDate(h.backupDate) << " (" << h.backupDate << ")\n"
        << "Modification number: " << h.modificationNumber << "\n"
        << "AppInfo:             " << block(db.AppInfoExtent()) << "\n"
        << "SortInfo:            " << block(db.SortInfoExtent()) << "\n"
        << "Unique id seed:      " << h.uniqueIdSeed << "\n"
        << "Next record list id: " << h.nextRecordListId << "\n"
        << "Records:             " << db.SlotCount() << "\n";
    if (db.SlotCount() == 0) return;
    out << "\n  index      offset      size  attributes  unique id\n";
    for (int32_t i = 1; i <= db.SlotCount(); ++i) {
        const RecordSlot& s = db.Slot(i);
        char line[100];
        std::snprintf(line, sizeof line, "  %5d  %10s  %8d        0x%02X  %9d\n", i,
                      Hex(s.offset, 1).c_str(), s.size, static_cast<unsigned>(s.attributes),
                      s.uniqueId);
        out << line;
    }
}

void InfoJson(const PDBDatabasePC& db, std::ostream& out) {
    const pdbformat::Header& h = db.Header();
    out << "{\"name\":" << JsonText(db.PDBDatabaseName()) << ",\"attributes\":" << h.attributes
        << ",\"version\":" << h.version << ",\"created\":" << h.creationDate
        << ",\"modified\":" << h.modificationDate << ",\"backup\":" << h.backupDate
        << ",\"modificationNumber\":" << h.modificationNumber
        << ",\"appInfoOffset\":" << db.AppInfoExtent().offset
        << ",\"appInfoSize\":" << db.AppInfoExtent().size
        << ",\"sortInfoOffset\":" << db.SortInfoExtent().offset
        << ",\"sortInfoSize\":" << db.SortInfoExtent().size
        << ",\"type\":" << JsonText(db.DatabaseType())
        << ",\"creator\":" << JsonText(db.CreatorId()) << ",\"uniqueIdSeed\":" << h.uniqueIdSeed
        << ",\"nextRecordListId\":" << h.nextRecordListId << ",\"recordCount\":" << db.SlotCount()
        << ",\"records\":[";
    for (int32_t i = 1; i <= db.SlotCount(); ++i) {
        const RecordSlot& s = db.Slot(i);
        out << (i > 1 ? "," : "") << "{\"index\":" << i << ",\"offset\":" << s.offset
            << ",\"size\":" << s.size << ",\"attributes\":" << s.attributes
            << ",\"uniqueId\":" << s.uniqueId << "}";
    }
    out << "]}\n";
}

// Reads every record through the engine; false with a reason when one cannot be read.
bool Dump(PDBDatabasePC& db, std::ostream& out, std::string& error) {
    db.IterationIndex(0);
    PDBByteStream s;
    for (int32_t i = 1; i <= db.SlotCount(); ++i) {
        int32_t id = 0;
        int16_t category = 0;
        eRecordAttribute attributes{};
        if (!db.ReadNextByIndex(i, id, category, attributes, s)) {
            error = "record " + std::to_string(i) + " cannot be read";
            return false;
        }
        const std::vector<uint8_t>& bytes = s.Bytes();
        out << "Record " << i << "  id " << id << "  attributes " << Hex(attributes, 2) << "  size "
            << bytes.size() << "\n";
        HexLines(out, bytes);
    }
    for (int which = 0; which < 2; ++which) {
        const pdbformat::Extent e = which == 0 ? db.AppInfoExtent() : db.SortInfoExtent();
        out << (which == 0 ? "AppInfo" : "SortInfo");
        if (e.offset == 0) {
            out << "  none\n";
            continue;
        }
        which == 0 ? db.ReadAppInfoBlock(s) : db.ReadSortInfoBlock(s);
        if (s.Bytes().size() != e.size) {
            error = std::string(which == 0 ? "AppInfo" : "SortInfo") + " block cannot be read";
            return false;
        }
        out << "  size " << e.size << "\n";
        HexLines(out, s.Bytes());
    }
    return true;
}

int Usage(const std::string& problem) {
    std::cerr << "brisvel-pdb: " << problem << "\n" << kUsage;
    return kExitUsage;
}

int Run(const std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (args.empty()) return Usage("a command is needed");
    const std::string& command = args[0];
    bool json = false;
    std::string path;
    if (command == "info" && args.size() == 3 && args[1] == "--json") {
        json = true;
        path = args[2];
    } else if ((command == "info" || command == "dump") && args.size() == 2 &&
               args[1].rfind("--", 0) != 0) {
        path = args[1];
    } else if (command == "info" || command == "dump") {
        return Usage("wrong arguments for " + command);
    } else {
        return Usage("unknown command " + command);
    }

    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    auto file = MakeDatabaseFile(dftWindows);
    file->FullFileName(absolute.string());
    PDBDatabasePC db(file);
    db.PDBDatabaseName(absolute.stem().string());
    if (ec || !db.OpenDatabase()) {
        // The engine's text names the file; an empty one means there is no such file.
        const std::string why = ec ? path + ": " + ec.message()
                                : !db.LastOpenError().empty()
                                    ? db.LastOpenError()
                                    : path + ": cannot open: no such file";
        std::cerr << "brisvel-pdb: " << why << "\n";
        return kExitBadFile;
    }
    // Everything is composed first, so that a file that fails half-way prints nothing.
    std::ostringstream out;
    std::string error;
    if (command == "dump") {
        if (!Dump(db, out, error)) {
            std::cerr << "brisvel-pdb: " << path << ": " << error << "\n";
            return kExitBadFile;
        }
    } else if (json) {
        InfoJson(db, out);
    } else {
        Info(db, absolute.string(), out);
    }
    db.CloseDatabase(PDBDatabasePC::kLeaveSyncIndex);
    std::cout << out.str();
    return std::cout.good() ? 0 : 1;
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
