#pragma once

#include "DuviFramework/ObjectBase/Exception.h"
#include "DuviFramework/ObjectBase/Holder.h"
#include "DuviFramework/ObjectBase/RCPtr.h"
#include "DuviFramework/Utilities/Storage/IArray.h"
#include "DuviFramework/Utilities/Storage/StringT.h"

namespace Duvi {

/// A file of raw bytes, and as static functions the framework's work on paths and directories.
///
/// Copies of an open file share its descriptor and position, and the last of them closes it. One
/// object is for one thread at a time; copies may be destroyed on different threads.
///
/// Read, Write, GetLength and Trunc throw a runtime error when they fail, and the file stays open.
class File {
public:
    /// Mode bits. Every open file can be read.
    static constexpr u32 kRead = 0x10000;
    static constexpr u32 kWrite = 0x20000;
    static constexpr u32 kExclusive = 0x40000;  ///< With kCreate: the file must be a new one.
    static constexpr u32 kCreate = 0x80000;
    static constexpr u32 kDeleteOnClose = 0x100000;

    /// The `offset` at which Read and Write carry on from where the file stands.
    static constexpr i32 kCurrentPosition = -1;

    /// A local time.
    struct TimeFields {
        i32 year;
        i32 month;      ///< From 1.
        i32 dayOfWeek;  ///< Sunday is 0.
        i32 day;        ///< From 1.
        i32 hour;
        i32 minute;
        i32 second;
        i32 millisecond;
    };

    File() = default;

    /// Calls Open. When that fails, the file stays closed.
    File(const WideString& path, const WideString& fileName, u32 mode);

    virtual ~File() = default;

    /// Opens `fileName` in the directory `path`, or `path` itself when the name is empty. Returns
    /// 0, 1 when already open, or E_FAIL. Throws a runtime error when both are empty.
    virtual i32 Open(const WideString& path, const WideString& fileName, u32 mode);

    /// Does nothing while a copy shares the file. Returns 0.
    virtual i32 Close();

    /// Both return the number of bytes moved. `offset` counts from the start of the file.
    virtual i32 Read(void* buffer, u32 size, i32 offset);
    virtual i32 Write(const void* buffer, u32 size, i32 offset);

    /// `origin` is SEEK_SET, SEEK_CUR or SEEK_END. Returns the new position, or -1.
    virtual i32 Seek(i32 offset, i32 origin);

    /// 0 while closed. Fails for a file of 2 GiB or more.
    i32 GetLength() const;

    /// Cuts the file to `size`, or extends it with zeros. Returns 0.
    i32 Trunc(i32 size);

    // What a path names.

    static bool Exists(const WideString& path);
    static bool IsFile(const WideString& path);
    static bool IsDirectory(const WideString& path);

    /// Whether the path starts with the root of a drive that exists.
    static bool HasDriveRoot(const WideString& path);

    /// The last write, following links. Returns 0, E_INVALIDARG for anything but a file, or E_FAIL.
    /// Failure leaves `time` as it was.
    static i32 GetModificationTime(const WideString& path, TimeFields* time);

    /// Expands short names. A path that Windows can't expand comes back unchanged.
    static WideString GetLongPath(const WideString& path);

    // Changes. Results are 0 or E_FAIL unless stated.

    static i32 Copy(const WideString& from, const WideString& to, bool overwrite);
    static i32 Delete(const WideString& path);
    static i32 SetReadOnly(const WideString& path, bool readOnly);

    /// Creates every directory that is missing along the path. Returns 1 when none was.
    static i32 CreateDirectories(const WideString& path);

    /// Deletes a file, or as much of a directory as it can. A link is removed and never followed.
    /// Subdirectories whose names begin with a dot, or end in a dot or a space, aren't emptied, and
    /// nor is a directory whose listing can't begin or breaks off. `makeWritable` reaches only the
    /// first level's files. Returns E_FAIL when anything stays.
    ///
    /// Wine 8 can't remove a Unix link: it deletes the target, if that is a file or is empty.
    static i32 DeleteRecursive(const WideString& path, bool makeWritable);

    // Listing and searching.

    /// Replaces `names` by the full paths of the files that match. Returns their count, E_NOTIMPL
    /// when `directory` isn't one, or E_FAIL when the listing breaks off. A listing that can't
    /// begin finds nothing.
    static i32 ListFiles(const WideString& directory, const WideString& pattern,
                         IArray<WideString>& names);

    /// The same for the subdirectories whose names don't begin with a dot, but with E_INVALIDARG
    /// when `directory` isn't one.
    static i32 ListDirectories(const WideString& directory, IArray<WideString>& names);

    /// `name` when that is a file, else the path of its last part in the first directory that has
    /// such a file, else the empty string.
    static WideString FindInDirectories(const WideString& name,
                                        const IConstIterable<WideString>& directories);

    // Paths as text. Where there is no part to give, the result is the whole path.

    /// Only a backslash counts for these two.
    static bool EndsWithSeparator(const WideString& path);
    static WideString GetDirectory(const WideString& path);

    /// What follows the last slash of either kind.
    static WideString GetFileName(const WideString& path);

    /// What follows and what precedes the last dot, wherever in the path that is.
    static WideString GetExtension(const WideString& path);
    static WideString RemoveExtension(const WideString& path);

    /// Puts an underscore for each character that file names or command lines treat specially.
    static WideString MakeValidFileName(const WideString& name);

    // Checksums.

    /// Feeds bytes to a running CRC-32. The inversions before and after are the caller's.
    static void UpdateCrc32(const u8* data, u32 length, u32* crc);

    /// Returns 0, or E_FAIL with `crc` untouched when the file doesn't open. Throws what Open and
    /// Read throw.
    static i32 GetCrc32(const WideString& path, u32* crc);

    /// Gives 32 lower-case digits and returns 0, or gives the empty string and returns E_FAIL.
    static i32 GetMd5(const WideString& path, WideString& digest);

private:
    void RequireWritable(const ThrowSite& site) const;
    void MoveTo(i32 offset, const ThrowSite& site);

    ConstRCPtr<LHolder<int>> mHandle;
    WideString mFileName;
    WideString mPath;
    u32 mMode = kRead;
};

}  // namespace Duvi
