/*
 * Reads, replaces, appends to and locks files by name inside one folder through the Windows API.
 * ProgramFolder resolves its path once, and later calls join names to that path. entry() reports
 * what stands under a name, and a file about to be written under its own name is checked once more
 * through its handle, since the name may have changed meanwhile. FolderFileWriter goes through
 * open(), write() and commit(), either into a temporary that is then renamed to the target, or
 * into the file itself when no new file can be made. FolderLockFile holds its lock for as long as
 * the object lives.
 */
#include "platform/folderfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <string>

using namespace Qt::StringLiterals;
using Standing = Notice::Standing;

// The folder as the system resolved it when it was opened: links on the
// way are not followed again.
struct ProgramFolder::Native
{
    // Empty means that the folder is not open. It has no trailing separator, because at() adds
    // one.
    std::wstring path;
};

struct FolderFileWriter::Native
{
    // write() and commit() refuse to work once this is invalid again, which is how a closed file
    // stays closed.
    HANDLE handle = INVALID_HANDLE_VALUE;
    QString temporary; // the temporary's name while it has one
    bool inPlace = false;
    // The length found when opening in place; reserveRoom() must not ask for less.
    qint64 earlierSize = 0;
};

struct FolderLockFile::Native
{
    HANDLE handle = INVALID_HANDLE_VALUE;
};

namespace {

// A byte far past any text: the lock on it keeps nobody from reading the text.
constexpr DWORD LockedByteHigh = 0x40000000;

QString systemWords(DWORD error)
{
    return qt_error_string(int(error));
}

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

// CreateFileW reports failure as INVALID_HANDLE_VALUE, other calls as null, so both are refused.
bool valid(HANDLE handle)
{
    return handle != INVALID_HANDLE_VALUE && handle != nullptr;
}

// The order of the tests matters. A link to a folder carries both attributes, 0x400 and 0x10,
// together 0x410, and must come out as Link; as Folder, remove() would refuse to take the link
// away.
Standing standingOf(DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Standing::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Standing::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return Standing::Device;
    return Standing::File;
}

// Gives the account's name without its domain. The result is empty when the owner cannot be read
// or the system finds no name for it.
QString ownerOf(HANDLE handle)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor)
        != ERROR_SUCCESS)
        return QString();
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = DWORD(std::size(name));
    DWORD domainSize = DWORD(std::size(domain));
    SID_NAME_USE use;
    QString out;
    if (LookupAccountSidW(nullptr, owner, name, &nameSize, domain, &domainSize, &use))
        out = QString::fromWCharArray(name, int(nameSize));
    // owner points into this descriptor, so the descriptor is freed only after the lookup and
    // owner is not freed by itself.
    LocalFree(descriptor);
    return out;
}

qint64 sizeOf(const BY_HANDLE_FILE_INFORMATION &info)
{
    return (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// Writes at the given offset whatever the handle's file pointer says. On false, some of the bytes
// may already be in the file, and error holds the reason.
bool writeAllAt(HANDLE handle, const char *data, qint64 size, qint64 offset, DWORD &error)
{
    while (size > 0) {
        OVERLAPPED at{};
        // The offset travels as two halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
        at.Offset = DWORD(offset & 0xffffffff);
        at.OffsetHigh = DWORD(offset >> 32);
        DWORD done = 0;
        // One call takes a 32-bit count, so large data goes in pieces of at most 1 GiB; 2.5 GiB
        // needs at least three rounds.
        const DWORD piece = DWORD(std::min<qint64>(size, 1 << 30));
        if (!WriteFile(handle, data, piece, &done, &at) || done == 0) {
            // A call that succeeds but writes nothing would repeat without end, so it counts as a
            // failure, reported as a full disk when the system names no error.
            error = done == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : GetLastError();
            return false;
        }
        data += done;
        size -= done;
        offset += done;
    }
    return true;
}

// Reads from offset 0. A shorter file gives fewer bytes than asked for; an empty file and a failed
// read both give an empty array, so callers cannot tell them apart.
QByteArray readStart(HANDLE handle, qint64 most)
{
    QByteArray out(most, Qt::Uninitialized);
    OVERLAPPED at{};
    DWORD got = 0;
    if (!ReadFile(handle, out.data(), DWORD(most), &got, &at))
        got = 0;
    out.truncate(got);
    return out;
}

// Sets the length in either direction: a length beyond the present end makes the file grow, which
// reserveRoom() relies on. The handle's file pointer moves too.
bool cutAt(HANDLE handle, qint64 length)
{
    LARGE_INTEGER at;
    at.QuadPart = length;
    return SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

// Room for `bytes` on the disk, the file's length unchanged (never less
// than its length, which would cut it). Where the system does not take
// that (Wine), the file grows to `bytes` instead and is cut back to
// `earlierSize` when it cannot.
DWORD reserveRoom(HANDLE handle, qint64 bytes, qint64 earlierSize)
{
    FILE_ALLOCATION_INFO room{};
    // With 500 bytes in the file, a request for 200 still asks for 500, while one for 800 asks for
    // 800.
    room.AllocationSize.QuadPart = std::max(bytes, earlierSize);
    if (SetFileInformationByHandle(handle, FileAllocationInfo, &room, sizeof room))
        return ERROR_SUCCESS;
    const DWORD refused = GetLastError();
    // These three errors say that the request itself is not supported. Another one, such as a full
    // disk, is a real answer and goes back to the caller.
    if (refused != ERROR_CALL_NOT_IMPLEMENTED && refused != ERROR_NOT_SUPPORTED && refused != ERROR_INVALID_PARAMETER)
        return refused;
    if (bytes <= earlierSize || cutAt(handle, bytes))
        return ERROR_SUCCESS;
    // Read before the file is cut back, because that call may overwrite the last error.
    const DWORD error = GetLastError();
    cutAt(handle, earlierSize);
    return error;
}

} // namespace

// Leaves native_->path empty on failure, which isOpen() reads as not open, with the reason in
// error_. The handle serves only to resolve and check the folder and is closed again; afterwards
// the folder is known by its path alone.
ProgramFolder::ProgramFolder(const QString &path) : native_(std::make_unique<Native>()), path_(path)
{
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Links are followed here,
    // once, so that the resolved path names the real folder.
    const HANDLE folder = CreateFileW(wide(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())).c_str(),
                                      FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (!valid(folder)) {
        error_ = u"the folder %1 could not be opened: %2"_s.arg(QDir::toNativeSeparators(path),
                                                                 systemWords(GetLastError()));
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    wchar_t resolved[32768];
    const DWORD length = GetFinalPathNameByHandleW(folder, resolved, DWORD(std::size(resolved)),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    const bool isFolder =
        GetFileInformationByHandle(folder, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(folder);
    if (!isFolder) {
        error_ = u"the folder %1 could not be opened: it is not a folder"_s.arg(QDir::toNativeSeparators(path));
        return;
    }
    // On success the length excludes the closing null; a buffer too small gives the length needed,
    // which is not below the buffer's size. In that case, or on 0, the absolute path stands in,
    // with its links unresolved.
    if (length > 0 && length < std::size(resolved))
        native_->path.assign(resolved, length);
    else
        native_->path = wide(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    while (!native_->path.empty() && (native_->path.back() == L'\\' || native_->path.back() == L'/'))
        native_->path.pop_back();
}

ProgramFolder::~ProgramFolder() = default;

bool ProgramFolder::isOpen() const
{
    return !native_->path.empty();
}

// Builds on the path as the caller gave it, not on the resolved one that the file operations use.
QString ProgramFolder::filePath(const QString &name) const
{
    return path_.endsWith(u'/') || path_.endsWith(u'\\') ? path_ + name : path_ + u'/' + name;
}

namespace {

std::wstring at(const ProgramFolder &folder, const QString &name)
{
    return folder.native().path + L'\\' + wide(name);
}

} // namespace

// Works in two steps. The attributes by name decide whether there is an entry at all; a handle
// then adds the link count and the owner. If no handle can be had, the entry keeps the first
// step's values, one link and no owner.
ProgramFolder::Entry ProgramFolder::entry(const QString &name) const
{
    Entry out;
    if (!isOpen())
        return out;
    const std::wstring path = at(*this, name);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return out;
    out.standing = standingOf(data.dwFileAttributes);
    out.size = (qint64(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // Opens a link itself instead of its target, and folders too. Sharing everything keeps this
    // look from hindering others who have the file open.
    const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    out.links = 1;
    if (valid(handle)) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(handle, &info)) {
            out.standing = standingOf(info.dwFileAttributes);
            out.links = info.nNumberOfLinks;
            out.size = sizeOf(info);
        }
        out.owner = ownerOf(handle);
        CloseHandle(handle);
    }
    // As an example, 116444736000000000 steps divided by 10000 are 11644473600000 ms, which gives
    // 0, the start of 1970.
    ULARGE_INTEGER time;
    time.LowPart = data.ftLastWriteTime.dwLowDateTime;
    time.HighPart = data.ftLastWriteTime.dwHighDateTime;
    // From 100 ns steps since 1601 to milliseconds since 1970.
    out.modified = QDateTime::fromMSecsSinceEpoch(qint64(time.QuadPart / 10000) - 11644473600000LL);
    return out;
}

// Finds out by trying: a probe file is made under a temporary name, and the system deletes it when
// its handle closes. Rights and read-only media are thus tested together.
bool ProgramFolder::takesNewFiles() const
{
    if (!isOpen())
        return false;
    const HANDLE probe = CreateFileW(at(*this, temporaryName(u"probe"_s)).c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (!valid(probe))
        return false;
    CloseHandle(probe);
    return true;
}

// Lists folders and links as well as files, sorted. A folder that is not open or cannot be
// searched gives an empty list, just like an empty one.
QStringList ProgramFolder::names() const
{
    QStringList out;
    if (!isOpen())
        return out;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((native_->path + L"\\*").c_str(), &found);
    if (!valid(search))
        return out;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name != u"." && name != u"..")
            out << name;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    out.sort();
    return out;
}

// Does not replace: when something already has the new name, the move fails. take() depends on
// this when it sets things aside.
bool ProgramFolder::rename(const QString &from, const QString &to, QString *error)
{
    if (isOpen() && MoveFileExW(at(*this, from).c_str(), at(*this, to).c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    if (error)
        *error = isOpen() ? systemWords(GetLastError()) : error_;
    return false;
}

bool ProgramFolder::remove(const QString &name, QString *error)
{
    const Entry found = entry(name);
    bool removed = false;
    if (found.standing == Standing::Link) {
        // A link to a folder goes as a folder's name does; the folder stays.
        const DWORD attributes = GetFileAttributesW(at(*this, name).c_str());
        removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(at(*this, name).c_str())
                                                          : DeleteFileW(at(*this, name).c_str());
    } else if (found.standing != Standing::Folder) {
        removed = DeleteFileW(at(*this, name).c_str());
    } else {
        // A real folder is refused without a system call, so the error has to be set by hand for
        // the message below.
        SetLastError(ERROR_DIRECTORY);
    }
    if (!removed && error)
        *error = systemWords(GetLastError());
    return removed;
}

// Opens regular files only. The result owns the handle through its descriptor, so destroying the
// QFile closes it; on failure the result is null and the reason goes to error if the caller gave
// one.
std::unique_ptr<QFile> ProgramFolder::openToRead(const QString &name, QString *error) const
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!isOpen())
        return fail(error_);
    // Sharing deletion lets another process rename or replace the file during the reading. A link
    // is opened as itself, so the check of the handle below can turn it away.
    const HANDLE handle = CreateFileW(at(*this, name).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (!valid(handle))
        return fail(systemWords(GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info) || standingOf(info.dwFileAttributes) != Standing::File) {
        CloseHandle(handle);
        return fail(u"it is %1"_s.arg(Notice::standingInWords(standingOf(info.dwFileAttributes))));
    }
    // From here the descriptor owns the handle. Up to this point a failure closes the handle,
    // after it the descriptor; closing both would close one handle twice.
    const int fd = _open_osfhandle(intptr_t(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return fail(u"the file could not be opened"_s);
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        _close(fd);
        return fail(file->errorString());
    }
    return file;
}

FolderFileWriter::FolderFileWriter(ProgramFolder &folder, QString name, InPlace inPlace)
    : folder_(folder), name_(std::move(name)), allowed_(inPlace)
{
}

FolderFileWriter::~FolderFileWriter()
{
    cancel();
}

bool FolderFileWriter::inPlace() const
{
    return native_ && native_->inPlace;
}

// May be called again: cancel() first drops an unfinished attempt and its temporary. A new file in
// the folder is tried first, and writing in place is the last resort, because an interruption
// there can leave the target half written.
bool FolderFileWriter::open()
{
    cancel();
    native_ = std::make_unique<Native>();
    failed_ = false;
    error_.clear();
    reserved_ = written_ = wanted_ = 0;
    if (!folder_.isOpen())
        return fail(folder_.errorString());
    const ProgramFolder::Entry earlier = folder_.entry(name_);
    if (earlier.standing != Standing::Nothing && earlier.standing != Standing::File)
        return fail(u"it is %1, which the program neither replaces nor writes through"_s.arg(
            Notice::standingInWords(earlier.standing)));
    DWORD why = ERROR_FILE_EXISTS;
    // Only a taken name leads to another round with a fresh temporary name; other errors end the
    // loop at once and remain in why.
    for (int attempt = 0; attempt < 100 && why == ERROR_FILE_EXISTS; ++attempt) {
        const QString temporary = ProgramFolder::temporaryName(name_);
        // Shared with nobody, so other processes cannot open the temporary while it is being
        // written.
        const HANDLE handle = CreateFileW(at(folder_, temporary).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (valid(handle)) {
            native_->handle = handle;
            native_->temporary = temporary;
            return true;
        }
        why = GetLastError();
        if (why == ERROR_ALREADY_EXISTS)
            why = ERROR_FILE_EXISTS;
    }
    // In place needs three things together: the caller's permission, an existing regular file, and
    // a folder that denied the new file. A full disk, for instance, does not lead there.
    if (allowed_ == InPlace::Refused || earlier.standing != Standing::File || why != ERROR_ACCESS_DENIED)
        return fail(u"no new file can be made in the folder: %1"_s.arg(systemWords(why)));
    if (earlier.links > 1)
        return fail(u"no new file can be made in the folder, and the file has %1 names (hard links): one of "
                    u"more than one name is never written in place"_s.arg(earlier.links));
    // Others may read meanwhile, but not write.
    const HANDLE handle = CreateFileW(at(folder_, name_).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (!valid(handle))
        return fail(systemWords(GetLastError()));
    // entry() looked at the name, this looks at the file really opened. A link or a second hard
    // link put there in between is caught before a byte is written.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info) || standingOf(info.dwFileAttributes) != Standing::File
        || info.nNumberOfLinks > 1) {
        CloseHandle(handle);
        return fail(u"the file changed while it was opened"_s);
    }
    native_->handle = handle;
    native_->inPlace = true;
    native_->earlierSize = sizeOf(info);
    return true;
}

// Takes the whole length from the start of the file, not an increment, and does nothing for a
// temporary. Reserving the full length before the first write() lets a lack of room show before
// the old content is touched.
bool FolderFileWriter::reserve(qint64 bytes)
{
    if (failed_ || !native_ || !valid(native_->handle))
        return fail(u"the file was not opened"_s);
    if (!native_->inPlace || bytes <= reserved_)
        return true;
    const DWORD error = reserveRoom(native_->handle, bytes, native_->earlierSize);
    if (error != ERROR_SUCCESS) {
        CloseHandle(std::exchange(native_->handle, INVALID_HANDLE_VALUE));
        return fail(u"there is no room for its new length, %1 bytes (%2); it is left exactly as it was"_s.arg(
            QString::number(bytes), systemWords(error)));
    }
    reserved_ = bytes;
    return true;
}

bool FolderFileWriter::write(QByteArrayView bytes)
{
    if (failed_ || !native_ || !valid(native_->handle))
        return fail(error_.isEmpty() ? u"the file was not opened"_s : error_);
    // After 300 bytes, a piece of 200 asks for 500 in all; a length already reserved costs
    // nothing.
    if (native_->inPlace && !reserve(written_ + bytes.size()))
        return false;
    // wanted_ grows before the attempt and written_ only after a whole piece has gone out. If 300
    // bytes are written and the next 200 fail, the message says 300 of 500.
    wanted_ += bytes.size();
    DWORD error = ERROR_SUCCESS;
    if (writeAllAt(native_->handle, bytes.data(), bytes.size(), written_, error)) {
        written_ += bytes.size();
        return true;
    }
    if (native_->inPlace) {
        CloseHandle(std::exchange(native_->handle, INVALID_HANDLE_VALUE));
        return fail(u"written in place only in part, %1 of %2 bytes, the earlier bytes after them: %3"_s.arg(
            QString::number(written_), QString::number(wanted_), systemWords(error)));
    }
    return fail(systemWords(error));
}

// Until this succeeds, a file written through a temporary still has its old content under its
// name. Success drops native_, so a later cancel() finds nothing to undo, and further writes need
// a new open().
bool FolderFileWriter::commit()
{
    if (failed_ || !native_ || !valid(native_->handle))
        return fail(error_.isEmpty() ? u"the file was not opened"_s : error_);
    const HANDLE handle = native_->handle;
    if (native_->inPlace) {
        // The new bytes reach the disk before the old tail is cut off, and the second flush covers
        // the new length. If 200 bytes replace 500, old bytes 200 to 499 stay until the cut.
        const bool done = FlushFileBuffers(handle) && cutAt(handle, written_) && FlushFileBuffers(handle);
        const DWORD error = GetLastError();
        CloseHandle(std::exchange(native_->handle, INVALID_HANDLE_VALUE));
        native_.reset();
        if (!done)
            return fail(u"written in place, but not completed: %1"_s.arg(systemWords(error)));
        return true;
    }
    if (!FlushFileBuffers(handle))
        return fail(systemWords(GetLastError()));
    // The temporary is shared with nobody, so it cannot be renamed while this handle is open. Its
    // name stays in native_, where cancel() finds it if the renaming fails.
    CloseHandle(std::exchange(native_->handle, INVALID_HANDLE_VALUE));
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ProgramFolder::Entry there = folder_.entry(name_);
        if (there.standing != Standing::Nothing && there.standing != Standing::File)
            return fail(u"it became %1 meanwhile, which the program neither replaces nor writes through"_s.arg(
                Notice::standingInWords(there.standing)));
        // Replacing is permitted only if a regular file was just seen. If the name was free and a
        // file appears before the move, the move fails and the next round looks again.
        const DWORD how = MOVEFILE_WRITE_THROUGH | (there.standing == Standing::File ? MOVEFILE_REPLACE_EXISTING : 0);
        if (MoveFileExW(at(folder_, native_->temporary).c_str(), at(folder_, name_).c_str(), how)) {
            native_.reset();
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
            return fail(systemWords(error));
    }
    return fail(u"the name was taken each time it was free"_s);
}

// The handle closes before the deletion, which it would otherwise block. In place there is no
// temporary name, so the target is not deleted and keeps what was written. A second call does
// nothing.
void FolderFileWriter::cancel()
{
    if (!native_)
        return;
    if (valid(native_->handle))
        CloseHandle(native_->handle);
    if (!native_->temporary.isEmpty() && folder_.isOpen())
        DeleteFileW(at(folder_, native_->temporary).c_str());
    native_.reset();
}

// Creates the file if it is missing. Room is reserved before writing, so a full disk normally
// shows before the content changes, and success means that the bytes were flushed.
bool appendToFile(ProgramFolder &folder, const QString &name, QByteArrayView bytes, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!folder.isOpen())
        return fail(folder.errorString());
    const ProgramFolder::Entry earlier = folder.entry(name);
    if (earlier.standing != Standing::Nothing && earlier.standing != Standing::File)
        return fail(u"it is %1, which the program does not write through"_s.arg(
            Notice::standingInWords(earlier.standing)));
    const HANDLE handle = CreateFileW(at(folder, name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (!valid(handle))
        return fail(systemWords(GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    QString why;
    bool ok = GetFileInformationByHandle(handle, &info);
    if (ok && (standingOf(info.dwFileAttributes) != Standing::File || info.nNumberOfLinks > 1)) {
        ok = false;
        why = u"it is not a regular file of one name"_s;
    }
    // The size comes from the open handle, which lets no other writer in. Adding 24 bytes to a
    // file of 1000 reserves 1024 and writes from offset 1000.
    const qint64 size = ok ? sizeOf(info) : 0;
    if (ok) {
        if (const DWORD reserved = reserveRoom(handle, size + bytes.size(), size); reserved != ERROR_SUCCESS) {
            ok = false;
            why = u"there is no room for %1 more bytes (%2); it is left as it was"_s.arg(
                QString::number(bytes.size()), systemWords(reserved));
        }
    }
    DWORD written = ERROR_SUCCESS;
    if (ok && !(writeAllAt(handle, bytes.data(), bytes.size(), size, written) && FlushFileBuffers(handle))) {
        ok = false;
        // No error from the writing means that the flush failed, so its own last error is used.
        why = systemWords(written == ERROR_SUCCESS ? GetLastError() : written);
    }
    CloseHandle(handle);
    return ok || fail(why);
}

FolderLockFile::FolderLockFile(std::unique_ptr<Native> native) : native_(std::move(native)) {}

// Closing the handle releases the byte lock. The file itself stays in the folder with its text.
FolderLockFile::~FolderLockFile()
{
    if (native_ && valid(native_->handle))
        CloseHandle(native_->handle);
}

// Returns an object only when the lock is held; otherwise result.outcome gives the reason. Each
// round looks at the name, moves aside what is not a regular file, opens, locks, reads the text
// found and asks mayTake about it. The new text is written only after that, so a refusal leaves
// the old text in place.
std::unique_ptr<FolderLockFile> FolderLockFile::take(ProgramFolder &folder, const QString &name,
                                                     const QString &asideName, QByteArrayView text,
                                                     const std::function<bool(QByteArrayView)> &mayTake,
                                                     Result &result)
{
    result = Result{};
    if (!folder.isOpen()) {
        result.error = folder.errorString();
        return nullptr;
    }
    const std::wstring path = at(folder, name);
    // Other copies may move or make the file between two steps, so a changed state starts a new
    // round; the limit keeps this from going on without end. What was set aside stays recorded in
    // result across rounds.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ProgramFolder::Entry found = folder.entry(name);
        if (found.standing != Standing::Nothing && found.standing != Standing::File) {
            result.standing = found.standing;
            const QString aside = folder.freshName(asideName);
            QString why;
            // A lock file is held open without the right to move it, so only
            // what was seen here can move; another copy may have moved it first.
            if (!folder.rename(name, aside, &why)) {
                // Something else under the name now means that another copy was quicker, so the
                // failed move is no error.
                if (folder.entry(name).standing != found.standing)
                    continue;
                result.outcome = Outcome::InTheWay;
                result.error = why;
                return nullptr;
            }
            result.setAsideAs = aside;
            continue;
        }
        bool readOnly = false;
        // No sharing of the right to delete: while any copy has it open,
        // nobody renames or removes it.
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr);
        if (!valid(handle)) {
            const DWORD error = GetLastError();
            if (error == ERROR_SHARING_VIOLATION) {
                result.outcome = Outcome::HeldElsewhere;
                // Asks only to read and shares everything, to have the best chance beside the
                // present holder. If this fails too, the outcome is the same and only the text is
                // missing.
                const HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
                if (valid(reader)) {
                    result.found = readStart(reader, MostRead);
                    CloseHandle(reader);
                }
                return nullptr;
            }
            // A file that may be read but not written can still be locked, since a lock needs only
            // one of the two rights. The text in it then stays as it is.
            if (error == ERROR_ACCESS_DENIED && found.standing == Standing::File) {
                handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
                readOnly = valid(handle);
                if (!readOnly) {
                    result.outcome = Outcome::NotOpened;
                    result.owner = found.owner;
                    result.error = systemWords(GetLastError());
                    return nullptr;
                }
            } else {
                result.outcome = Outcome::NotMade;
                result.error = systemWords(error);
                return nullptr;
            }
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle, &info) || standingOf(info.dwFileAttributes) != Standing::File) {
            CloseHandle(handle);
            // The next round's entry() sees what stands there now and moves it aside if need be.
            continue;
        }
        OVERLAPPED byte{};
        byte.OffsetHigh = LockedByteHigh;
        // Locks the single byte at offset 0x40000000 times 2^32, which is 2^62. Such locks also
        // stop other processes from reading the locked range, hence a byte outside the text. The
        // call fails at once instead of waiting for the holder.
        if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &byte)) {
            const DWORD error = GetLastError();
            if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
                result.outcome = Outcome::HeldElsewhere;
                result.found = readStart(handle, MostRead);
            } else {
                result.outcome = Outcome::NotMade;
                result.error = u"the system keeps no locks here: %1"_s.arg(systemWords(error));
            }
            CloseHandle(handle);
            return nullptr;
        }
        // Read under the lock, so another copy that takes the lock first cannot change the text
        // between this look and the writing below.
        result.found = readStart(handle, MostRead);
        if (!mayTake(result.found)) {
            result.outcome = Outcome::Refused;
            CloseHandle(handle);
            return nullptr;
        }
        if (!readOnly) {
            DWORD error = ERROR_SUCCESS;
            writeAllAt(handle, text.data(), text.size(), 0, error);
            // Removes the rest of a longer earlier text: when 25 bytes replace 40, bytes 25 to 39
            // go.
            cutAt(handle, text.size());
        }
        result.outcome = Outcome::Held;
        auto native = std::make_unique<Native>();
        native->handle = handle;
        // The object now owns the handle, so the lock lasts until it is destroyed.
        return std::unique_ptr<FolderLockFile>(new FolderLockFile(std::move(native)));
    }
    result.outcome = Outcome::NotMade;
    result.error = u"the lock file kept changing while it was taken"_s;
    return nullptr;
}

// Tells whether the process with this number runs under the given program name, which is passed
// without ".exe". The name matters because the system gives a finished process's number to new
// ones.
bool processRuns(qint64 pid, const QString &program)
{
    if (pid <= 0 || pid > qint64(0xffffffffu))
        return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    // A denied access still proves that there is such a process, so it counts as running although
    // its name cannot be compared.
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD status = 0;
    bool runs = GetExitCodeProcess(process, &status) && status == STILL_ACTIVE;
    wchar_t image[MAX_PATH * 4];
    DWORD length = DWORD(std::size(image));
    // An image C:\Apps\Vorlet.EXE gives "Vorlet", which matches "vorlet". If the path cannot be
    // had, the exit status alone decides.
    if (runs && QueryFullProcessImageNameW(process, 0, image, &length)) {
        QString base = QFileInfo(QString::fromWCharArray(image, int(length))).fileName();
        if (base.endsWith(u".exe"_s, Qt::CaseInsensitive))
            base.chop(4);
        runs = base.compare(program, Qt::CaseInsensitive) == 0;
    }
    CloseHandle(process);
    return runs;
}

QString currentUserName()
{
    wchar_t name[256];
    DWORD length = DWORD(std::size(name));
    if (!GetUserNameW(name, &length) || length == 0)
        return QString();
    // On success the length counts the closing null as well, so a name of five letters comes with
    // 6.
    return QString::fromWCharArray(name, int(length - 1));
}
