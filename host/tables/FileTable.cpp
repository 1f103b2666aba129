// File table: file objects, file references, specifications made from paths,
// the temporary folder and the current document's file, over the real disk.
#include <cerrno>
#include <fstream>
#include <system_error>

#include "model/TextEncoding.h"
#include "platform/win_files.h"
#include "platform/paths.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/files.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Bundles the host and its state so each entry resolves both with one lookup.
struct Context {
  Host& host;
  model::HostState& state;
};

// With no running host this is empty, and each entry then answers kParamError.
std::optional<Context> Current() {
  Host* const host = Host::Current();
  if (!host) return std::nullopt;
  return Context{*host, host->State()};
}

// Only a file object with a path counts. An empty one from NewEmptyFileObject is treated as
// missing here. SetFileObjectSpec, GetTempFolder and GetCurrentDocFile use files.Find directly
// because they give such an object its path.
model::FileObject* FileOf(const Context& c, std::uint32_t fileObject) {
  model::FileObject* const file = c.state.objects.files.Find(fileObject);
  return file && !file->path.empty() ? file : nullptr;
}

// Paths are held as Windows-1252 text and are widened to UTF-16 into a new host string on each
// call.
std::uint32_t NewPathString(const Context& c, const std::string& path) {
  return c.state.objects.NewString(model::Windows1252ToUtf16(path));
}

XTStatus NewFileObject(std::uint32_t pathString, std::uint32_t creator, std::uint32_t* fileObject) {
  const auto c = Current();
  if (!c || !fileObject) return xtapi::kParamError;
  *fileObject = 0;
  if (const auto fault = InjectedFault(c->host, "new-file-object")) return *fault;
  const auto text = HostStringText(c->state, pathString);
  if (!text) return xtapi::kParamError;
  // The host string is narrowed to Windows-1252 and made into an absolute Windows path; text that
  // cannot be made into one gives kBadName.
  const auto path = model::AbsoluteWindowsPath(model::Utf16ToWindows1252(*text));
  if (!path) return xtapi::kBadName;
  *fileObject = c->state.objects.NewFileObject({*path, creator});
  return xtapi::kNoError;
}

XTStatus NewEmptyFileObject(std::uint32_t* fileObject) {
  const auto c = Current();
  if (!c || !fileObject) return xtapi::kParamError;
  *fileObject = 0;
  // Shares the "new-file-object" fault name with NewFileObject, so one injected fault makes either
  // call fail.
  if (const auto fault = InjectedFault(c->host, "new-file-object")) return *fault;
  *fileObject = c->state.objects.NewFileObject({});
  return xtapi::kNoError;
}

XTStatus DisposeFileObject(std::uint32_t fileObject) {
  const auto c = Current();
  return c && c->state.objects.files.Remove(fileObject) ? xtapi::kNoError : xtapi::kParamError;
}

XTStatus SetFileObjectSpec(std::uint32_t fileObject, const xtapi::XTFileSpec* spec) {
  const auto c = Current();
  model::FileObject* const file = c ? c->state.objects.files.Find(fileObject) : nullptr;
  if (!file || !spec) return xtapi::kParamError;
  // The spec is turned into a path through the specs table; a spec it cannot place gives
  // kFolderNotFound and leaves the old path.
  const auto path = c->state.specs.PathOf(*spec);
  if (!path) return xtapi::kFolderNotFound;
  file->path = *path;
  return xtapi::kNoError;
}

XTStatus GetFileObjectSpec(std::uint32_t fileObject, xtapi::XTFileSpec* spec) {
  const auto c = Current();
  const model::FileObject* const file = c ? FileOf(*c, fileObject) : nullptr;
  if (!file || !spec) return xtapi::kParamError;
  // The spec is built from the full path with volume 0 and folder 0.
  return c->state.specs.Make(0, 0, file->path, *spec);
}

XTStatus GetFileObjectPath(std::uint32_t fileObject, std::uint32_t* pathString) {
  const auto c = Current();
  const model::FileObject* const file = c ? FileOf(*c, fileObject) : nullptr;
  if (!file || !pathString) return xtapi::kParamError;
  *pathString = NewPathString(*c, file->path);
  return xtapi::kNoError;
}

// True for a file or a folder alike. A path that cannot be made native, or an error while
// checking, counts as absent.
bool ExistsOnDisk(const std::string& path) {
  const auto native = model::NativePath(path);
  std::error_code error;
  return native && std::filesystem::exists(*native, error);
}

XTStatus FileObjectExists(std::uint32_t fileObject, std::uint8_t* exists) {
  const auto c = Current();
  const model::FileObject* const file = c ? FileOf(*c, fileObject) : nullptr;
  if (!file || !exists) return xtapi::kParamError;
  *exists = ExistsOnDisk(file->path) ? 1 : 0;
  return xtapi::kNoError;
}

// Makes an empty file only where nothing exists yet (kDuplicateFile otherwise) and where the
// parent folder exists. The stream closes when created goes out of scope, and creator is recorded
// only on success.
XTStatus CreateFileObjectFile(std::uint32_t fileObject, std::uint32_t creator) {
  const auto c = Current();
  model::FileObject* const file = c ? FileOf(*c, fileObject) : nullptr;
  if (!file) return xtapi::kParamError;
  const std::string call = file->path + " creator=" + TypeCodeText(creator);
  const auto answer = [&](XTStatus status) {
    c->host.GetJournal().Add("create-file", call + " result=" + std::to_string(status));
    return status;
  };
  if (const auto fault = InjectedFault(c->host, "create-file")) return answer(*fault);
  const auto native = model::NativePath(file->path);
  std::error_code error;
  if (!native) return answer(xtapi::kBadName);
  if (std::filesystem::exists(*native, error)) return answer(xtapi::kDuplicateFile);
  if (!std::filesystem::is_directory(native->parent_path(), error)) return answer(xtapi::kFolderNotFound);
  errno = 0;
  std::ofstream created(*native, std::ios::binary);
  if (!created) return answer(StatusOfErrno(errno));
  file->creator = creator;
  return answer(xtapi::kNoError);
}

XTStatus DeleteFileObjectFile(std::uint32_t fileObject) {
  const auto c = Current();
  const model::FileObject* const file = c ? FileOf(*c, fileObject) : nullptr;
  if (!file) return xtapi::kParamError;
  const auto answer = [&](XTStatus status) {
    c->host.GetJournal().Add("delete-file", file->path + " result=" + std::to_string(status));
    return status;
  };
  if (const auto fault = InjectedFault(c->host, "delete-file")) return answer(*fault);
  const auto native = model::NativePath(file->path);
  std::error_code error;
  // Only a regular file is deleted; a folder or a missing path gives kFileNotFound.
  if (!native || !std::filesystem::is_regular_file(*native, error)) return answer(xtapi::kFileNotFound);
  return answer(std::filesystem::remove(*native, error) ? xtapi::kNoError : xtapi::kIoError);
}

XTStatus SetFileObjectType(std::uint32_t fileObject, std::uint32_t typeCode) {
  const auto c = Current();
  model::FileObject* const file = c ? FileOf(*c, fileObject) : nullptr;
  if (!file) return xtapi::kParamError;
  // The type is kept only in the file object; nothing on disk changes.
  file->type = typeCode;
  c->host.GetJournal().Add("set-file-type", file->path + " type=" + TypeCodeText(typeCode));
  return xtapi::kNoError;
}

XTStatus SetFileInfo(std::uint32_t fileObject, std::int32_t second, std::int32_t first) {
  const auto c = Current();
  model::FileObject* const file = c ? FileOf(*c, fileObject) : nullptr;
  if (!file) return xtapi::kParamError;
  // The arguments come as second, then first, and each is stored in its own field as given.
  file->infoFirst = first;
  file->infoSecond = second;
  c->host.GetJournal().Add("set-file-info", file->path + " " + std::to_string(second) + " " + std::to_string(first));
  return xtapi::kNoError;
}

// Gives a file object, empty or not, the path of the system temporary folder.
XTStatus GetTempFolder(std::uint32_t fileObject) {
  const auto c = Current();
  model::FileObject* const file = c ? c->state.objects.files.Find(fileObject) : nullptr;
  if (!file) return xtapi::kParamError;
  if (const auto fault = InjectedFault(c->host, "temp-folder")) return *fault;
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof buffer, buffer);
  // GetTempPathA returns 0 on failure, or the size it needs when the buffer is too small, so a
  // length at or past the buffer size means the path did not fit.
  if (length == 0 || length >= sizeof buffer) return xtapi::kFolderNotFound;
  const auto path = model::AbsoluteWindowsPath(std::string(buffer, length));
  if (!path) return xtapi::kFolderNotFound;
  file->path = *path;
  return xtapi::kNoError;
}

// With an untitled front project, *flag is 0, the result is kFileNotFound, and the object keeps
// its old path. With no project open, the result is kParamError and *flag is untouched.
XTStatus GetCurrentDocFile(std::uint32_t fileObject, std::uint8_t* flag) {
  const auto c = Current();
  model::FileObject* const file = c ? c->state.objects.files.Find(fileObject) : nullptr;
  if (!file || !flag) return xtapi::kParamError;
  const model::OpenProject* const front = c->state.documents.Front();
  if (!front) return xtapi::kParamError;
  *flag = front->path.empty() ? 0 : 1;
  if (front->path.empty()) return xtapi::kFileNotFound;
  file->path = front->path;
  return xtapi::kNoError;
}

// Shared by the two spec entries below; operation only names the fault that can be injected.
XTStatus MakeSpec(const char* operation, std::int16_t volume, std::int32_t folderId, const char* path,
                  xtapi::XTFileSpec* spec) {
  const auto c = Current();
  if (!c || !path || !spec) return xtapi::kParamError;
  if (const auto fault = InjectedFault(c->host, operation)) return *fault;
  return c->state.specs.Make(volume, folderId, path, *spec);
}

XTStatus MakeFileSpec(std::int16_t volume, std::int32_t folderId, const char* path, xtapi::XTFileSpec* spec) {
  return MakeSpec("make-file-spec", volume, folderId, path, spec);
}

// Behaves the same as MakeFileSpec but has its own fault name, so a test can make one of the two
// fail.
XTStatus FileSuiteMakeFileSpec(std::int16_t volume, std::int32_t folderId, const char* path, xtapi::XTFileSpec* spec) {
  return MakeSpec("file-suite-make-file-spec", volume, folderId, path, spec);
}

// gcc's optimising build takes the empty optional text moved here for an
// uninitialised one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
XTStatus NewFileRef(std::uint32_t* fileRef) {
  const auto c = Current();
  if (!c || !fileRef) return xtapi::kParamError;
  *fileRef = c->state.objects.NewFileRef(std::nullopt);
  return xtapi::kNoError;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

XTStatus FileRefFromSpec(std::uint32_t fileRef, std::int16_t volume, std::int32_t folderId, std::uint32_t nameString) {
  const auto c = Current();
  std::optional<std::string>* const ref = c ? c->state.objects.fileRefs.Find(fileRef) : nullptr;
  if (!ref) return xtapi::kParamError;
  const auto name = HostStringText(c->state, nameString);
  if (!name) return xtapi::kParamError;
  // The name is narrowed to Windows-1252 and placed in the folder that volume and folderId name. A
  // folder the specs table cannot find gives kFolderNotFound and leaves the reference unchanged.
  const auto path = c->state.specs.PathOf(volume, folderId, model::Utf16ToWindows1252(*name));
  if (!path) return xtapi::kFolderNotFound;
  *ref = *path;
  return xtapi::kNoError;
}

XTStatus GetFileRefPath(std::uint32_t fileRef, std::uint32_t* pathString) {
  const auto c = Current();
  const std::optional<std::string>* const ref = c ? c->state.objects.fileRefs.Find(fileRef) : nullptr;
  // A reference that still has no path is refused like an unknown one.
  if (!ref || !*ref || !pathString) return xtapi::kParamError;
  *pathString = NewPathString(*c, **ref);
  return xtapi::kNoError;
}

XTStatus DisposeFileRef(std::uint32_t fileRef) {
  const auto c = Current();
  return c && c->state.objects.fileRefs.Remove(fileRef) ? xtapi::kNoError : xtapi::kParamError;
}

XTStatus SetAppFolderRef(std::uint32_t fileRef) {
  const auto c = Current();
  std::optional<std::string>* const ref = c ? c->state.objects.fileRefs.Find(fileRef) : nullptr;
  if (!ref) return xtapi::kParamError;
  std::error_code error;
  // The application folder is made absolute, normalised and converted by ToWindowsPath before it
  // is stored.
  const auto folder = std::filesystem::absolute(c->host.AppFolder(), error);
  if (error) return xtapi::kFolderNotFound;
  *ref = xtplatform::ToWindowsPath(folder.lexically_normal().string());
  return xtapi::kNoError;
}

// Appends a relative path to the reference in place. Example: "C:\Docs" with "img\a.tif" becomes
// "C:\Docs\img\a.tif".
XTStatus ResolveFileRef(std::uint32_t fileRef, std::uint32_t relativeString) {
  const auto c = Current();
  std::optional<std::string>* const ref = c ? c->state.objects.fileRefs.Find(fileRef) : nullptr;
  if (!ref || !*ref) return xtapi::kParamError;
  const auto text = HostStringText(c->state, relativeString);
  if (!text) return xtapi::kParamError;
  const std::string relative = model::Utf16ToWindows1252(*text);
  // Only a plain relative path, without steps up, names something inside.
  const bool absolute = relative.empty() || relative[0] == '\\' || relative[0] == '/' ||
                        relative.find(':') != std::string::npos;
  // Empty text, a leading slash or backslash, a colon, or ".." anywhere (even inside a name such
  // as "a..b") gives kBadName and leaves the reference unchanged.
  if (absolute || relative.find("..") != std::string::npos) return xtapi::kBadName;
  std::string resolved = **ref;
  // A separator is added only when the path is not empty and does not already end in one, so
  // "C:\Docs\" gives no doubled backslash.
  if (!resolved.empty() && resolved.back() != '\\') resolved.push_back('\\');
  *ref = resolved + relative;
  return xtapi::kNoError;
}

}  // namespace

// Registers each entry under its xfjo slot; the read and write entries are added by
// InstallFileIoEntries.
void InstallFileTable(TableRegistry& tables) {
  namespace f = xtapi::xfjo;
  DefineEntry<f::NewFileObject>(tables, &NewFileObject);
  DefineEntry<f::NewEmptyFileObject>(tables, &NewEmptyFileObject);
  DefineEntry<f::DisposeFileObject>(tables, &DisposeFileObject);
  DefineEntry<f::SetFileObjectSpec>(tables, &SetFileObjectSpec);
  DefineEntry<f::GetFileObjectSpec>(tables, &GetFileObjectSpec);
  DefineEntry<f::GetFileObjectPath>(tables, &GetFileObjectPath);
  DefineEntry<f::FileObjectExists>(tables, &FileObjectExists);
  DefineEntry<f::CreateFileObjectFile>(tables, &CreateFileObjectFile);
  DefineEntry<f::DeleteFileObjectFile>(tables, &DeleteFileObjectFile);
  DefineEntry<f::SetFileObjectType>(tables, &SetFileObjectType);
  DefineEntry<f::SetFileInfo>(tables, &SetFileInfo);
  DefineEntry<f::GetTempFolder>(tables, &GetTempFolder);
  DefineEntry<f::GetCurrentDocFile>(tables, &GetCurrentDocFile);
  DefineEntry<f::MakeFileSpec>(tables, &MakeFileSpec);
  DefineEntry<f::FileSuiteMakeFileSpec>(tables, &FileSuiteMakeFileSpec);
  DefineEntry<f::NewFileRef>(tables, &NewFileRef);
  DefineEntry<f::FileRefFromSpec>(tables, &FileRefFromSpec);
  DefineEntry<f::GetFileRefPath>(tables, &GetFileRefPath);
  DefineEntry<f::DisposeFileRef>(tables, &DisposeFileRef);
  DefineEntry<f::SetAppFolderRef>(tables, &SetAppFolderRef);
  DefineEntry<f::ResolveFileRef>(tables, &ResolveFileRef);
}

}  // namespace xthost
