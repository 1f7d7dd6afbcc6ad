// SimulatedHandheld: the user, the system information, the clock, the HotSync log, and the calls
// that start and end a sync. The handheld's clock runs at the PC's plus the settings' offset.

#include "brisvel/AtomicFile.h"
#include "brisvel/Error.h"
#include "handheld/HandheldWire.h"
#include "handheld/SimulatedHandheld.h"

namespace brisvel::handheld {
namespace {

dlp::DlpDate DlpOf(const Date& d) {
    return d == Date() ? dlp::DlpDate{} : dlp::DlpDate::FromDate(d);
}

Date DateOf(const dlp::DlpDate& d) {
    if (d.None()) return Date();
    return Date::FromParts(d.year, d.month, d.day, d.hour, d.minute, d.second);
}

}  // namespace

dlp::DlpDate SimulatedHandheld::DeviceNow() const {
    const double days = Date::Now().LinearDays() + double(settings_.clockOffset) / 86400.0;
    return dlp::DlpDate::FromDate(Date::FromLinearDays(days));
}

uint32_t SimulatedHandheld::DeviceNowPalm() const {
    return DlpToPalm(DeviceNow());
}

void SimulatedHandheld::SaveSettings() {
    settings_.Save(folder_.Path());
}

dlp::Response SimulatedHandheld::ReadUserInfo(const dlp::Request& m) {
    dlp::UserInfo a;
    a.userId = settings_.userId;
    a.viewerId = settings_.viewerId;
    a.lastSyncPc = settings_.lastSyncPc;
    a.lastSuccessfulSync = DlpOf(settings_.lastSuccessfulSync);
    a.lastSync = DlpOf(settings_.lastSync);
    a.name = ToWire(settings_.userName);
    return dlp::ToResponse(m.function, a);
}

dlp::Response SimulatedHandheld::WriteUserInfo(const dlp::Request& m) {
    const auto r = Args<dlp::WriteUserInfoRequest>(m);
    if ((r.modify & dlp::kModName) && r.name.size() > kMaxUserName) Refuse(dlp::kErrParameter);
    HandheldSettings next = settings_;
    if (r.modify & dlp::kModUserId) next.userId = r.userId;
    if (r.modify & dlp::kModViewer) next.viewerId = r.viewerId;
    if (r.modify & dlp::kModSyncPc) next.lastSyncPc = r.lastSyncPc;
    if (r.modify & dlp::kModSyncDate) next.lastSync = DateOf(r.lastSync);
    if (r.modify & dlp::kModName) next.userName = FromWire(r.name);
    next.Save(folder_.Path());
    settings_ = std::move(next);
    if (r.modify & dlp::kModSyncDate) wroteSyncDate_ = true;
    return dlp::EmptyResponse(m.function);
}

dlp::Response SimulatedHandheld::ReadSysInfo(const dlp::Request& m) {
    if (!m.args.empty()) (void)Args<dlp::ReadSysInfoRequest>(m);
    dlp::SysInfo a;
    a.romVersion = settings_.romVersion;
    a.locale = settings_.locale;
    a.productId.assign(settings_.productId.begin(), settings_.productId.end());
    a.hasVersions = true;
    a.dlpMajor = settings_.dlpMajor;
    a.dlpMinor = settings_.dlpMinor;
    a.compatMajor = settings_.compatMajor;
    a.compatMinor = settings_.compatMinor;
    a.maxRecordSize = settings_.maxRecordSize;
    return dlp::ToResponse(m.function, a);
}

dlp::Response SimulatedHandheld::GetSysDateTime(const dlp::Request& m) {
    return dlp::ToResponse(m.function, dlp::DateTimeArg{DeviceNow()});
}

dlp::Response SimulatedHandheld::SetSysDateTime(const dlp::Request& m) {
    const auto r = Args<dlp::DateTimeArg>(m);
    if (r.date.None()) Refuse(dlp::kErrParameter);
    HandheldSettings next = settings_;
    next.clockOffset = SecondsBetween(Date::Now(), DateOf(r.date));
    next.Save(folder_.Path());
    settings_ = std::move(next);
    return dlp::EmptyResponse(m.function);
}

// The log is kept as the handheld shows it: the entries one after the other, each ending with a
// line break.
dlp::Response SimulatedHandheld::AddSyncLogEntry(const dlp::Request& m) {
    const auto r = Args<dlp::LogEntryRequest>(m);
    const std::string path = folder_.Path() + "/" + kSyncLogFileName;
    std::string log;
    if (const int err = AtomicFile::Read(path, log); err != 0 && err != ENOENT)
        RaiseErrno("SimulatedHandheld", "Cannot read", path, err);
    log += FromWire(r.text);
    if (log.empty() || log.back() != '\n') log += '\n';
    AtomicFile::Write(path, log);
    return dlp::EmptyResponse(m.function);
}

dlp::Response SimulatedHandheld::OpenConduit(const dlp::Request& m) {
    if (settings_.cancelSync) Refuse(dlp::kErrCancelSync);
    return dlp::EmptyResponse(m.function);
}

// Every database is closed; a sync that ended normally after the desktop wrote the sync date is
// the handheld's last successful one. The handheld is then ready for the next sync.
dlp::Response SimulatedHandheld::EndOfSync(const dlp::Request& m) {
    const auto r = Args<dlp::EndOfSyncRequest>(m);
    CloseAll();
    if (r.status == dlp::kEndNormal && wroteSyncDate_) {
        HandheldSettings next = settings_;
        next.lastSuccessfulSync = next.lastSync;
        next.Save(folder_.Path());
        settings_ = std::move(next);
    }
    wroteSyncDate_ = false;
    findCursor_ = 0;
    lastHandle_ = 0;  // the next sync's handles start again at 1
    return dlp::EmptyResponse(m.function);
}

dlp::Response SimulatedHandheld::ReadNetSyncInfo(const dlp::Request& m) {
    dlp::NetSyncInfo a;
    a.lanSync = settings_.lanSync;
    a.pcName = ToWire(settings_.pcName);
    a.pcAddress = ToWire(settings_.pcAddress);
    a.pcMask = ToWire(settings_.pcMask);
    return dlp::ToResponse(m.function, a);
}

// Modify flags: LAN sync 0x80, PC name 0x40, address 0x20, mask 0x10.
dlp::Response SimulatedHandheld::WriteNetSyncInfo(const dlp::Request& m) {
    const auto r = Args<dlp::NetSyncInfo>(m);
    HandheldSettings next = settings_;
    if (r.modifyFlags & 0x80) next.lanSync = r.lanSync;
    if (r.modifyFlags & 0x40) next.pcName = FromWire(r.pcName);
    if (r.modifyFlags & 0x20) next.pcAddress = FromWire(r.pcAddress);
    if (r.modifyFlags & 0x10) next.pcMask = FromWire(r.pcMask);
    next.Save(folder_.Path());
    settings_ = std::move(next);
    return dlp::EmptyResponse(m.function);
}

}  // namespace brisvel::handheld
