// HandheldSettings: handheld.ini read into the settings and written back through AtomicFile.
#include "handheld/HandheldSettings.h"

#include <charconv>
#include <optional>

#include "brisvel/AtomicFile.h"
#include "brisvel/Error.h"
#include "files/IniFile.h"

namespace brisvel::handheld {
namespace {

constexpr const char* kSection = "Handheld";
constexpr const char* kNetSection = "NetSync";
constexpr const char* kSource = "SimulatedHandheld";

// Each method writes to its out argument only what the document holds, so a missing key leaves the
// default already in the settings. The document is kept by reference and must outlive the reader.
class Reader {
  public:
    Reader(const IniFile::Document& doc, std::string path) : doc_(doc), path_(std::move(path)) {}

    // Unlike Number and When, this takes an empty value as it stands: "ProductId=" gives an empty
    // product id, while leaving the key out keeps the default.
    void Text(const char* section, const char* key, std::string& out) const {
        if (auto v = doc_.Value(section, key)) out = *v;
    }
    template <typename T>
    void Number(const char* section, const char* key, T& out) const {
        const auto v = doc_.Value(section, key);
        // An empty value counts as a missing key and keeps the default.
        if (!v || v->empty()) return;
        // A bare "0x" is too short to count as hexadecimal; it is then read as decimal, stops at
        // the x and is refused.
        const bool hex = v->size() > 2 && (*v)[0] == '0' && ((*v)[1] == 'x' || (*v)[1] == 'X');
        const char* begin = v->data() + (hex ? 2 : 0);
        const char* end = v->data() + v->size();
        T value{};
        auto [at, ec] = std::from_chars(begin, end, value, hex ? 16 : 10);
        // Both tests are needed: from_chars reports a value too large for T, such as 65536 for the
        // 16-bit DlpMajor, but stops without an error at the x of "12x", which only the end check
        // catches. Since out is set afterwards, a refused value never reaches it.
        if (ec != std::errc() || at != end) Bad(key, *v, "is not a number");
        out = value;
    }
    // Dates are looked up in the Handheld section only. An empty text leaves out alone, which
    // after the defaults means the zero Date, "never".
    void When(const char* key, Date& out) const {
        const auto v = doc_.Value(kSection, key);
        if (!v || v->empty()) return;
        if (!Date::TryParse(*v, out)) Bad(key, *v, "is not a date (YYYY-MM-DD HH:MM:SS)");
    }
    // The flag passes through Number as an int that starts from the present value, so a missing
    // key changes nothing. Any number but 0 turns it on, and a word such as "yes" raises an error.
    void Flag(const char* section, const char* key, bool& out) const {
        int value = out ? 1 : 0;
        Number(section, key, value);
        out = value != 0;
    }

  private:
    // The message names the file, the key and the value, since the file may be edited by hand:
    // handheld.ini: UserId "abc" is not a number.
    [[noreturn]] void Bad(const char* key, const std::string& value, const char* what) const {
        Raise(errTypeMismatch, kSource, path_ + ": " + key + " \"" + value + "\" " + what);
    }
    const IniFile::Document& doc_;
    std::string path_;
};

// to_chars writes neither prefix nor leading zeros, so 0x05403000 becomes "0x5403000". The prefix
// must be added, or Number would read the digits as decimal. A 32-bit value needs at most eight
// digits, so the buffer cannot run out.
std::string HexText(uint32_t value) {
    char text[16];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, 16);
    (void)ec;
    return "0x" + std::string(text, end);
}

// The zero Date is written as an empty text, which When skips on loading; "never" thus survives a
// save and a load.
std::string DateText(const Date& d) {
    return d == Date() ? std::string() : d.ToText();
}

}  // namespace

HandheldSettings HandheldSettings::Load(const std::string& folder) {
    const std::string path = folder + "/" + kSettingsFileName;
    HandheldSettings s;
    const std::optional<IniFile::Document> doc = IniFile::Read(path);
    // No file means a fresh handheld, so the defaults are returned as they are. Nothing is written
    // until Save is called.
    if (!doc) return s;
    const Reader r(*doc, path);
    r.Text(kSection, "UserName", s.userName);
    r.Number(kSection, "UserId", s.userId);
    r.Number(kSection, "ViewerId", s.viewerId);
    r.Number(kSection, "LastSyncPC", s.lastSyncPc);
    r.When("LastSuccessfulSync", s.lastSuccessfulSync);
    r.When("LastSync", s.lastSync);
    r.Number(kSection, "RomVersion", s.romVersion);
    r.Number(kSection, "Locale", s.locale);
    r.Number(kSection, "DlpMajor", s.dlpMajor);
    r.Number(kSection, "DlpMinor", s.dlpMinor);
    r.Number(kSection, "CompatMajor", s.compatMajor);
    r.Number(kSection, "CompatMinor", s.compatMinor);
    r.Number(kSection, "MaxRecordSize", s.maxRecordSize);
    r.Text(kSection, "ProductId", s.productId);
    r.Number(kSection, "ClockOffset", s.clockOffset);
    r.Flag(kSection, "CancelSync", s.cancelSync);
    r.Flag(kNetSection, "LanSync", s.lanSync);
    r.Text(kNetSection, "PcName", s.pcName);
    r.Text(kNetSection, "PcAddress", s.pcAddress);
    r.Text(kNetSection, "PcMask", s.pcMask);
    return s;
}

void HandheldSettings::Save(const std::string& folder) const {
    const std::string path = folder + "/" + kSettingsFileName;
    // The values are set in the document already on disk, not in an empty one, so that entries
    // this class does not know are carried over.
    std::optional<IniFile::Document> read = IniFile::Read(path);
    IniFile::Document doc = read ? std::move(*read) : IniFile::Document();
    auto set = [&doc](const char* section, const char* key, const std::string& value) {
        doc.Set(section, key, value);
    };
    set(kSection, "UserName", userName);
    set(kSection, "UserId", std::to_string(userId));
    set(kSection, "ViewerId", std::to_string(viewerId));
    set(kSection, "LastSyncPC", HexText(lastSyncPc));
    set(kSection, "LastSuccessfulSync", DateText(lastSuccessfulSync));
    set(kSection, "LastSync", DateText(lastSync));
    set(kSection, "RomVersion", HexText(romVersion));
    set(kSection, "Locale", HexText(locale));
    set(kSection, "DlpMajor", std::to_string(dlpMajor));
    set(kSection, "DlpMinor", std::to_string(dlpMinor));
    set(kSection, "CompatMajor", std::to_string(compatMajor));
    set(kSection, "CompatMinor", std::to_string(compatMinor));
    set(kSection, "MaxRecordSize", std::to_string(maxRecordSize));
    set(kSection, "ProductId", productId);
    set(kSection, "ClockOffset", std::to_string(clockOffset));
    set(kSection, "CancelSync", cancelSync ? "1" : "0");
    set(kNetSection, "LanSync", lanSync ? "1" : "0");
    set(kNetSection, "PcName", pcName);
    set(kNetSection, "PcAddress", pcAddress);
    set(kNetSection, "PcMask", pcMask);
    // The file is written once, after every value is set, so it never holds new values beside old
    // ones.
    AtomicFile::Write(path, doc.Bytes());
}

}  // namespace brisvel::handheld
