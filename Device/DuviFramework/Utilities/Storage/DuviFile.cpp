#include "DuviFramework/Utilities/Storage/DuviFile.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cstdio>
#include <utility>

#include "DuviFramework/ObjectBase/UniqueResource.h"

namespace Duvi {
namespace {

struct DescriptorTraits {
    using Type = int;
    static int Invalid() { return -1; }
    static void Close(int descriptor) { _close(descriptor); }
};

using UniqueDescriptor = UniqueResource<DescriptorTraits>;

// Closing belongs to the shared object, so that its reference count decides who is last.
class LOpenFile final : public LHolder<int> {
public:
    LOpenFile(UniqueDescriptor descriptor, const WideString& pathToDelete)
        : mDescriptor(std::move(descriptor)), mPathToDelete(pathToDelete) {
        GetValue() = mDescriptor.Get();
    }

    ~LOpenFile() override {
        mDescriptor.Reset();
        if (!mPathToDelete.IsEmpty())
            _wunlink(mPathToDelete.GetText());
    }

private:
    UniqueDescriptor mDescriptor;
    const WideString mPathToDelete;
};

constexpr ThrowSite Site(std::string_view method, u32 line) {
    return {method, "Utilities\\Storage\\DuviFile", line};
}

[[noreturn]] void Fail(const ThrowSite& site, std::string_view description) {
    Exception<std::runtime_error>::Throw(site, description);
}

int GetOpenFlags(u32 mode) {
    int flags = _O_BINARY | (mode & File::kWrite ? _O_RDWR : _O_RDONLY);
    if (mode & File::kCreate)
        flags |= _O_CREAT | (mode & File::kExclusive ? _O_EXCL : 0);
    return flags;
}

}  // namespace

File::File(const WideString& path, const WideString& fileName, u32 mode) {
    File::Open(path, fileName, mode);
}

i32 File::Open(const WideString& path, const WideString& fileName, u32 mode) {
    if (mHandle)
        return 1;
    if (path.IsEmpty() && fileName.IsEmpty())
        Fail(Site("Duvi::File::Open", 337), "invalid pathname");

    if (fileName.IsEmpty()) {
        mPath = path;
    } else {
        mFileName = fileName;
        mPath = path + L"\\" + mFileName;
    }
    mMode = mode;

    UniqueDescriptor descriptor;
    if (_wsopen_s(descriptor.Put(), mPath.GetText(), GetOpenFlags(mode), _SH_DENYNO,
                  _S_IREAD | _S_IWRITE) != 0) {
        return E_FAIL;
    }
    mHandle =
        MakeRC<LOpenFile>(std::move(descriptor), mode & kDeleteOnClose ? mPath : WideString());
    return 0;
}

i32 File::Close() {
    if (mHandle && mHandle->GetReferenceCount() == 1)
        mHandle = nullptr;
    return 0;
}

// Some C run-times end the process for a bad descriptor, origin or length, so none is passed on.

i32 File::Read(void* buffer, u32 size, i32 offset) {
    MoveTo(offset, Site("Duvi::File::Read", 491));
    const int count = mHandle ? _read(mHandle->GetValue(), buffer, size) : -1;
    if (count < 0)
        Fail(Site("Duvi::File::Read", 519), "read");
    return count;
}

i32 File::Write(const void* buffer, u32 size, i32 offset) {
    RequireWritable(Site("Duvi::File::Write", 598));
    MoveTo(offset, Site("Duvi::File::Write", 607));
    const int count = mHandle ? _write(mHandle->GetValue(), buffer, size) : -1;
    if (count < 0)
        Fail(Site("Duvi::File::Write", 646), "write");
    return count;
}

i32 File::Seek(i32 offset, i32 origin) {
    if (!mHandle || origin < SEEK_SET || origin > SEEK_END)
        return -1;
    return _lseek(mHandle->GetValue(), offset, origin);
}

i32 File::GetLength() const {
    const i64 length = mHandle ? _filelengthi64(mHandle->GetValue()) : 0;
    if (length < 0 || !std::in_range<i32>(length))
        Fail(Site("Duvi::File::GetLength", 145), "fstat");
    return static_cast<i32>(length);
}

i32 File::Trunc(i32 size) {
    RequireWritable(Site("Duvi::File::Trunc", 175));
    if (!mHandle || size < 0 || _chsize(mHandle->GetValue(), size) != 0)
        Fail(Site("Duvi::File::Trunc", 300), "ftruncate");
    return 0;
}

void File::RequireWritable(const ThrowSite& site) const {
    if (!(mMode & kWrite))
        Fail(site, "file is read only");
}

void File::MoveTo(i32 offset, const ThrowSite& site) {
    if (offset != kCurrentPosition && File::Seek(offset, SEEK_SET) != offset)
        Fail(site, "lseek");
}

}  // namespace Duvi
