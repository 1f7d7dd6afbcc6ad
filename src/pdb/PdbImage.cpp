// Reads a database file whole from the path the user gave and decodes it: record databases
// through the engine's layout reader, so the tool sees what conduits get.
#include "pdb/PdbImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brisvel::pdbtool {
namespace {

// Files this large are no database; the limit keeps a mistaken path from filling memory.
constexpr off_t kMaxFileSize = off_t{1} << 30;

// Owns the file descriptor, so each return from ReadWhole closes it. Copying is deleted because
// two copies would close the same number twice. A failed open leaves -1 here, which the destructor
// skips.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    // O_NONBLOCK matters for a path that names a pipe: a plain open would wait for a writer, while
    // this one returns and the regular-file test below refuses it.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        error = errno == ENOENT ? path + ": no such file"
                                : path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = path + ": is a folder, not a database file";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": is not a regular file";
        return false;
    }
    // Tested before the buffer is allocated; a file of exactly the limit still passes.
    if (st.st_size > kMaxFileSize) {
        error = path + ": " + std::to_string(st.st_size) + " bytes, too large for a database file";
        return false;
    }
    bytes.assign(static_cast<size_t>(st.st_size), 0);
    size_t done = 0;
    // One read may deliver fewer bytes than asked, so the loop goes on from `done`. A return of 0
    // means the file shrank after fstat measured it. An empty file skips the loop and succeeds
    // with no bytes, which leaves its refusal to the header check.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = path + ": cannot read at " + std::to_string(done) + ": " +
                    (n < 0 ? std::strerror(errno) : "the file ended early");
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool DecodeRecords(PdbImage& image, std::string& error) {
    pdbformat::Layout layout;
    if (!pdbformat::DecodeLayout(image.bytes, static_cast<int64_t>(image.bytes.size()), layout,
                                 error))
        return false;
    image.header = layout.header;
    image.appInfo = layout.appInfo;
    image.sortInfo = layout.sortInfo;
    // The three vectors stay parallel: index i is the same record in each. Sizes come from
    // neighbouring offsets: with records at 0x60 and 0x90 in a file of 0xA0 bytes, they are 0x30
    // and 0x10.
    for (size_t i = 0; i < layout.count; ++i) {
        const pdbformat::Entry e = layout.EntryAt(i);
        image.records.push_back({e.offset, layout.RecordSize(i)});
        image.recordAttributes.push_back(e.attributes);
        image.uniqueIds.push_back(e.uniqueId);
    }
    return true;
}

}  // namespace

// Starts from an empty image, so nothing of an earlier load remains. After a failure the image may
// be partly filled, and only the return value tells.
bool LoadPdbImage(const std::string& path, PdbImage& image, std::string& error) {
    image = PdbImage{};
    image.path = path;
    if (!ReadWhole(path, image.bytes, error)) return false;
    // A file too short for a header is refused below, with the layout's reason.
    std::span<const uint8_t> in(image.bytes);
    std::string shortHeader;
    // The header is decoded ahead of the layout because its attribute bit picks the decoder:
    // DecodeLayout refuses resource databases, and DecodeResources expects the header already in
    // the image.
    if (image.header.DecodeFrom(in, shortHeader))
        image.resourceDatabase = image.header.attributes & pdbformat::kResourceDatabaseAttribute;
    const bool decoded =
        image.resourceDatabase ? DecodeResources(image, error) : DecodeRecords(image, error);
    // Only the decoders' messages get the path here; those from ReadWhole already start with it.
    if (!decoded) error = path + ": " + error;
    return decoded;
}

}  // namespace brisvel::pdbtool
