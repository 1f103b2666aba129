// File table, the entries that read and write files: a file object's file
// opened for reading or writing, read and written in pieces, its size, and
// closing it with what was written kept.
#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

#include "model/FileSpecs.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/files.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Open-file handles are positive, so 0 (what a failed OpenFile leaves in *file) and negative
// numbers never match an entry.
model::OpenFile* FileOf(Host& host, std::int32_t file) {
  return file > 0 ? host.State().objects.openFiles.Find(static_cast<std::uint32_t>(file)) : nullptr;
}

// Only read or write permission is accepted. Writing truncates the file and needs only an existing
// parent folder; reading needs an existing regular file. The stream is kept in the open-file
// table, and its handle is what later reads, writes and CloseFile use.
XTStatus OpenFile(std::uint32_t fileObject, std::int32_t permission, std::uint32_t creator, std::int32_t* file) {
  Host* const host = Host::Current();
  if (!host || !file) return xtapi::kParamError;
  *file = 0;
  const model::FileObject* const object = host->State().objects.files.Find(fileObject);
  if (!object || object->path.empty()) return xtapi::kParamError;
  const std::string call =
      object->path + " permission=" + std::to_string(permission) + " creator=" + TypeCodeText(creator);
  const auto answer = [&](XTStatus status) {
    host->GetJournal().Add("open-file", call + " result=" + std::to_string(status));
    return status;
  };
  if (permission != xtapi::xfjo::kReadPermission && permission != xtapi::xfjo::kWritePermission) {
    return answer(xtapi::kParamError);
  }
  if (const auto fault = InjectedFault(*host, "open-file")) return answer(*fault);
  const auto native = model::NativePath(object->path);
  std::error_code error;
  if (!native) return answer(xtapi::kBadName);
  const bool writing = permission == xtapi::xfjo::kWritePermission;
  if (writing ? !std::filesystem::is_directory(native->parent_path(), error)
              : !std::filesystem::is_regular_file(*native, error)) {
    return answer(writing ? xtapi::kFolderNotFound : xtapi::kFileNotFound);
  }
  // errno is cleared so StatusOfErrno sees the error from this open, not one left over from an
  // earlier call.
  errno = 0;
  auto stream = std::make_shared<std::fstream>(
      *native, std::ios::binary | (writing ? std::ios::out | std::ios::trunc : std::ios::in));
  if (!*stream) return answer(StatusOfErrno(errno));
  *file = static_cast<std::int32_t>(host->State().objects.NewOpenFile({object->path, writing, std::move(stream)}));
  return answer(xtapi::kNoError);
}

// *count is both in and out. A readLimit fault caps each read. A short read at end of file returns
// the bytes read with kEndOfFile; a short read before the end gives kIoError. Example: 1024 wanted
// with 300 bytes left gives *count 300 and kEndOfFile.
XTStatus ReadFile(std::int32_t file, std::int32_t* count, void* buffer) {
  Host* const host = Host::Current();
  model::OpenFile* const open = host ? FileOf(*host, file) : nullptr;
  if (!open || !count || *count < 0 || (*count > 0 && !buffer) || open->writing) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "read-file")) return *fault;
  std::int32_t wanted = *count;
  if (const auto limit = host->GetFaults().readLimit) wanted = std::min(wanted, std::max<std::int32_t>(*limit, 0));
  open->stream->read(static_cast<char*>(buffer), wanted);
  const auto read = static_cast<std::int32_t>(open->stream->gcount());
  const bool ended = read < wanted;
  if (ended && !open->stream->eof()) return xtapi::kIoError;
  // Clearing the eof and fail bits lets the next read on the same handle go ahead.
  open->stream->clear();
  *count = read;
  const XTStatus status = ended ? xtapi::kEndOfFile : xtapi::kNoError;
  // A file is read in many small pieces (a stored project 1 KiB at a time):
  // their entries are made only for a journal that keeps them.
  if (Journal& journal = host->GetJournal(); journal.Recording()) {
    journal.Add("read-file", open->path + " " + std::to_string(read) + " result=" + std::to_string(status));
  }
  return status;
}

XTStatus WriteFile(std::int32_t file, std::int32_t* count, const void* buffer) {
  Host* const host = Host::Current();
  model::OpenFile* const open = host ? FileOf(*host, file) : nullptr;
  if (!open || !count || *count < 0 || (*count > 0 && !buffer) || !open->writing) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "write-file")) {
    *count = 0;
    return *fault;
  }
  auto& shortWrites = host->GetFaults().shortWrites;
  // Each queued short write caps one call and is then popped. If it was below the request, the
  // call writes the shorter count and returns kDiskFull. Example: queue {100} with *count 250
  // writes 100, sets *count to 100 and returns kDiskFull. A writeLimit cap alone keeps kNoError.
  const bool cut = !shortWrites.empty() && shortWrites.front() < *count;
  if (!shortWrites.empty()) {
    *count = std::min(*count, std::max<std::int32_t>(shortWrites.front(), 0));
    shortWrites.pop_front();
  }
  if (const auto limit = host->GetFaults().writeLimit) *count = std::min(*count, std::max<std::int32_t>(*limit, 0));
  errno = 0;
  open->stream->write(static_cast<const char*>(buffer), *count);
  XTStatus status = *open->stream ? xtapi::kNoError : StatusOfErrno(errno);
  // After a failed stream write the count is reported as 0, whatever part reached the file.
  if (status != xtapi::kNoError) *count = 0;
  if (status == xtapi::kNoError && cut) status = xtapi::kDiskFull;
  if (Journal& journal = host->GetJournal(); journal.Recording()) {
    journal.Add("write-file", open->path + " " + std::to_string(*count) + " result=" + std::to_string(status));
  }
  return status;
}

XTStatus GetFileEnd(std::int32_t file, std::int32_t* size) {
  Host* const host = Host::Current();
  model::OpenFile* const open = host ? FileOf(*host, file) : nullptr;
  if (!open || !size) return xtapi::kParamError;
  const auto native = model::NativePath(open->path);
  std::error_code error;
  const auto bytes = native ? std::filesystem::file_size(*native, error) : 0;
  if (error || bytes > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max())) return xtapi::kIoError;
  // For a file open for writing, the answer is the stream position after a flush rather than the
  // size read from disk, so bytes still buffered are counted.
  if (open->writing) open->stream->flush();
  *size = static_cast<std::int32_t>(open->writing ? static_cast<std::int64_t>(open->stream->tellp())
                                                  : static_cast<std::int64_t>(bytes));
  host->GetJournal().Add("file-end", open->path + " -> " + std::to_string(*size));
  return xtapi::kNoError;
}

XTStatus CloseFile(std::int32_t file) {
  Host* const host = Host::Current();
  model::OpenFile* const open = host ? FileOf(*host, file) : nullptr;
  if (!open) return xtapi::kParamError;
  // The path is copied first because the journal line needs it after the entry has been removed.
  const std::string path = open->path;
  XTStatus status = xtapi::kNoError;
  if (const auto fault = InjectedFault(*host, "close-file")) {
    status = *fault;
  } else {
    errno = 0;
    open->stream->close();
    if (open->stream->fail()) status = StatusOfErrno(errno);
  }
  // The handle is removed even when closing fails or a fault is injected, so the caller never gets
  // a second chance to close it.
  host->State().objects.openFiles.Remove(static_cast<std::uint32_t>(file));
  host->GetJournal().Add("close-file", path + " result=" + std::to_string(status));
  return status;
}

}  // namespace

// Adds the five read and write entries to the same file table that InstallFileTable fills.
void InstallFileIoEntries(TableRegistry& tables) {
  namespace f = xtapi::xfjo;
  DefineEntry<f::OpenFile>(tables, &OpenFile);
  DefineEntry<f::ReadFile>(tables, &ReadFile);
  DefineEntry<f::WriteFile>(tables, &WriteFile);
  DefineEntry<f::GetFileEnd>(tables, &GetFileEnd);
  DefineEntry<f::CloseFile>(tables, &CloseFile);
}

}  // namespace xthost
