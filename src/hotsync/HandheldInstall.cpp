// A queued file's database created on the handheld and filled: blocks, then records or resources.
#include "hotsync/HandheldInstall.h"

#include "brisvel/Error.h"
#include "common/IgnoreErrors.h"
#include "hotsync/DlpCalls.h"
#include "pdb/PdbImage.h"
#include "pdsync/PDDirect.h"

namespace brisvel::hotsync {

namespace {

using dlp::Bytes;
using pdsync::PDUtility;

Bytes Copy(std::span<const uint8_t> bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

uint8_t CreateDatabase(dlp::Peer& handheld, const pdbtool::PdbImage& image) {
    dlp::CreateDBRequest create;
    create.creator = static_cast<uint32_t>(PDUtility::TextToCode(image.header.creator));
    create.type = static_cast<uint32_t>(PDUtility::TextToCode(image.header.type));
    create.flags = image.header.attributes;
    if (image.resourceDatabase) create.flags |= dlp::kDbResource;
    create.version = image.header.version;
    create.name = image.header.name;
    dlp::Response answer;
    uint16_t error = Try(handheld, dlp::ToRequest(create), &answer);
    if (error == dlp::kErrAlreadyExists) {
        // Installing a file replaces the handheld's database of that name.
        Ask(handheld, dlp::ToRequest(dlp::DeleteDBRequest{0, create.name}));
        answer = Ask(handheld, dlp::ToRequest(create));
    } else if (error != dlp::kErrNone) {
        Raise(kErrDlpBase + error, "HotSync",
              "the handheld answered CreateDB with \"" + dlp::ErrorName(error) + "\"");
    }
    dlp::HandleArg handle;
    dlp::FromResponse(answer, handle);
    return handle.handle;
}

void WriteContent(dlp::Peer& handheld, const pdbtool::PdbImage& image, uint8_t handle) {
    if (image.appInfo.size > 0)
        Ask(handheld,
            dlp::ToRequest(dlp::kWriteAppBlock,
                           dlp::WriteBlockRequest{handle, Copy(image.Bytes(image.appInfo))}));
    if (image.sortInfo.size > 0)
        Ask(handheld,
            dlp::ToRequest(dlp::kWriteSortBlock,
                           dlp::WriteBlockRequest{handle, Copy(image.Bytes(image.sortInfo))}));
    for (const pdbtool::Resource& r : image.resources) {
        dlp::WriteResourceRequest write;
        write.handle = handle;
        write.type = static_cast<uint32_t>(PDUtility::TextToCode(r.type));
        write.id = r.id;
        write.data = Copy(image.Bytes(r.data));
        Ask(handheld, dlp::ToRequest(write));
    }
    for (size_t i = 0; i < image.records.size(); ++i) {
        dlp::WriteRecordRequest write;
        write.handle = handle;
        write.id = image.uniqueIds[i];
        dlp::SplitPdbAttributes(image.recordAttributes[i], write.recordFlags, write.category);
        write.data = Copy(image.Bytes(image.records[i]));
        Ask(handheld, dlp::ToRequest(write));
    }
}

}  // namespace

void InstallOnHandheld(dlp::Peer& handheld, const std::string& path) {
    pdbtool::PdbImage image;
    std::string error;
    if (!pdbtool::LoadPdbImage(path, image, error)) Raise(errFileNotFound, "HotSync", error);
    const uint8_t handle = CreateDatabase(handheld, image);
    try {
        WriteContent(handheld, image, handle);
        Ask(handheld, dlp::ToRequest(dlp::CloseDBRequest{handle, false}));
    } catch (const Error&) {
        // The half-made database goes; failures of this clean-up are passed over, the first
        // failure is the one reported.
        IgnoreErrors([&] { Try(handheld, dlp::ToRequest(dlp::CloseDBRequest{handle, false})); });
        IgnoreErrors([&] {
            Try(handheld, dlp::ToRequest(dlp::DeleteDBRequest{0, image.header.name}));
        });
        throw;
    }
}

}  // namespace brisvel::hotsync
