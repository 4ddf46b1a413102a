#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace oru {

// The rights a file gets from an atomic write: those of the file it replaces and NewFile for a new one,
// or NewFile always (KeepExisting false). The umask does not apply.
struct TFileRights {
    mode_t NewFile = 0644;
    bool KeepExisting = true;
};

// How an atomic write ended. Error is 0 when the file was replaced, else the errno of the step that
// failed; NoTemporary tells that no temporary file could be made in Folder, the folder of the target.
struct TAtomicWrite {
    int Error = 0;
    bool NoTemporary = false;
    std::string Folder;

    explicit operator bool() const { return Error == 0; }
};

// Replaces (or creates) the file FileName names so that a crash or a full disk never leaves half a file:
// the bytes go to a new temporary file in the same folder (".<name>.XXXXXX", never one that exists),
// which is flushed to disk and renamed over the target; the folder is flushed last. A symbolic link is
// written through: its final target is replaced and the link stays. An existing file this user may not
// write fails as a plain write would, although the folder would allow replacing it. On failure the
// temporary file is gone and the old file is as it was; the caller words the error.
TAtomicWrite AtomicWriteFile(const std::string& fileName, std::string_view bytes, TFileRights rights = {});

// The same for content that Fill writes itself into the temporary file, given by its path (it may open
// it by name and replace what it holds). What Fill throws is passed on after the temporary file is
// removed.
TAtomicWrite AtomicWriteFile(const std::string& fileName,
    const std::function<void(const std::string& temporary)>& fill, TFileRights rights = {});

// The file a path finally names: symbolic links followed, also to a target that does not exist yet
// (a loop of links gives the path where it stopped).
std::string FinalTarget(const std::string& fileName);

} // namespace oru
