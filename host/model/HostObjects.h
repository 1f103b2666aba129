// The host's short-lived objects that plug-ins hold by 32-bit value: memory
// handles, host strings, file objects, file references, text converters,
// file dialogs and shapes. Values come from one counter, so a value of one
// kind never names an object of another; 0 is never handed out. The counts
// let tests see that every object an operation made was disposed.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/Item.h"

namespace xthost::model {

struct FileObject {
  std::string path;  // absolute Windows path; empty until set
  std::uint32_t creator = 0;
  std::uint32_t type = 0xFFFFFFFF;
  std::int32_t infoFirst = 0;  // the two values of the file-information call
  std::int32_t infoSecond = 0;
};

// A file chooser's object: the files the user chose in it.
struct FileDialog {
  std::vector<std::string> chosen;
};

// A shape as a value: its shape code (xtapi box records) and, for shapes
// drawn by their outline, the outline.
struct ShapeValue {
  std::uint8_t code = 0;
  std::vector<Point> points;
  bool operator==(const ShapeValue&) const = default;
};

// A file the plug-in opened through the file suite, read or written from
// its start on.
struct OpenFile {
  std::string path;
  bool writing = false;
  std::shared_ptr<std::fstream> stream;
};

struct TextConverter {
  std::uint32_t encoding = 0;
  bool fromBytes = false;  // bytes of the encoding to 16-bit text, not the other way
};

class HostObjects {
 public:
  // The largest handle the host hands out.
  static constexpr std::size_t kMaxHandleSize = std::size_t{1} << 28;

  template <typename T>
  class Registry {
   public:
    std::uint32_t Add(T value, std::uint32_t& counter) {
      const std::uint32_t id = ++counter;
      items_.emplace(id, std::move(value));
      return id;
    }
    T* Find(std::uint32_t id) {
      const auto found = items_.find(id);
      return found == items_.end() ? nullptr : &found->second;
    }
    bool Remove(std::uint32_t id) { return items_.erase(id) > 0; }
    std::size_t Count() const { return items_.size(); }
    const std::unordered_map<std::uint32_t, T>& Items() const { return items_; }

   private:
    std::unordered_map<std::uint32_t, T> items_;
  };

  std::uint32_t NewHandle(std::size_t size) {
    return size > kMaxHandleSize ? 0 : handles.Add(std::vector<std::uint8_t>(size), counter_);
  }
  std::uint32_t NewString(std::u16string text) { return strings.Add(std::move(text), counter_); }
  std::uint32_t NewFileObject(FileObject file) { return files.Add(std::move(file), counter_); }
  std::uint32_t NewFileRef(std::optional<std::string> path) { return fileRefs.Add(std::move(path), counter_); }
  std::uint32_t NewConverter(TextConverter converter) { return converters.Add(converter, counter_); }
  std::uint32_t NewFileDialog() { return fileDialogs.Add({}, counter_); }
  std::uint32_t NewShape(ShapeValue shape) { return shapes.Add(std::move(shape), counter_); }
  std::uint32_t NewOpenFile(OpenFile file) { return openFiles.Add(std::move(file), counter_); }

  Registry<std::vector<std::uint8_t>> handles;
  Registry<std::u16string> strings;
  Registry<FileObject> files;
  Registry<std::optional<std::string>> fileRefs;  // the path a reference names, once made
  Registry<TextConverter> converters;
  Registry<FileDialog> fileDialogs;
  Registry<ShapeValue> shapes;
  Registry<OpenFile> openFiles;

 private:
  std::uint32_t counter_ = 0;
};

}  // namespace xthost::model
