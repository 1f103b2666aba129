/*
 * Implements IStorage handles over a tree of elements owned by a shared Document. Each handle pins
 * its element by raising the element's openHandles in the constructor and lowering it in the
 * destructor, and open, replace, destroy, rename and move all refuse an element whose count is
 * above zero. Create and open go through AddElement or FindToOpen, which check the mode against
 * this handle's Access. The caller then receives a new StreamObject or StorageObject that holds
 * this handle as its parent, which keeps the chain of storages alive above it. Every change to the
 * tree calls MarkChanged on the document, and Commit hands on to the document.
 */
#include "storage.h"

#include "element_copy.h"
#include "enumerator.h"
#include "errors.h"
#include "stream.h"
#include "task_memory.h"

namespace xtplatform::ole {
namespace {

// Nulls the out-pointer before any other check, so the caller sees null after every later failure;
// a null out-pointer itself fails with STG_E_INVALIDPOINTER.
template <typename Interface>
HRESULT ClearOut(Interface** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  return S_OK;
}

}  // namespace

StorageObject::StorageObject(std::shared_ptr<Document> document, std::shared_ptr<Element> element,
                             ComPtr<StorageObject> parent, DWORD mode, Access access)
    : document_(std::move(document)),
      element_(std::move(element)),
      parent_(std::move(parent)),
      mode_(mode),
      access_(access) {
  // While this count is above zero, FindToOpen, AddElement's replace path, DestroyElement,
  // RenameElement and MoveElementTo all refuse the element, so it can be opened only once at a
  // time.
  ++element_->openHandles;
}

StorageObject::~StorageObject() { --element_->openHandles; }

HRESULT StorageObject::AddElement(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                  ElementKind kind, Access& access, std::shared_ptr<Element>& added) {
  if (reserved1 != 0 || reserved2 != 0) return STG_E_INVALIDPARAMETER;
  // CheckMode derives the new handle's Access from the mode; any error it finds is returned
  // unchanged.
  HRESULT result = CheckMode(mode, ModeUse::CreateElement, access);
  if (FAILED(result)) return result;
  // A child can never get more access than this handle has: a read-only storage cannot hand out a
  // writable stream. CanChange also needs the document itself to be writable.
  if (!CanChange() || !access.Within(access_)) return STG_E_ACCESSDENIED;
  std::u16string key;
  result = TakeNewName(name, key);
  if (FAILED(result)) return result;
  auto element = std::make_shared<Element>(kind, key);
  element->parent = element_.get();
  element->data.mini = true;  // empty, so under the cutoff
  Element::Children& children = element_->children;
  // With STGM_CREATE, an existing element of the same key is replaced whatever its kind, unless it
  // is open. Without that flag the call fails. The old element goes to Discard before it leaves
  // the map.
  if (const auto existing = children.find(key); existing != children.end()) {
    if ((mode & STGM_CREATE) == 0) return STG_E_FILEALREADYEXISTS;
    if (existing->second->openHandles > 0) return STG_E_ACCESSDENIED;
    document_->Discard(*existing->second);
    children.erase(existing);
  }
  children.emplace(key, element);
  document_->MarkChanged();
  // The caller's pointer is set only on success and only after the element is in the tree.
  added = std::move(element);
  return S_OK;
}

HRESULT StorageObject::FindToOpen(const OLECHAR* name, DWORD mode, ElementKind kind, Access& access,
                                  std::shared_ptr<Element>& found) {
  HRESULT result = CheckMode(mode, ModeUse::OpenElement, access);
  if (FAILED(result)) return result;
  // The requested access must fit within this handle's access, as in AddElement; no write check is
  // made, because opening changes nothing.
  if (!access.Within(access_)) return STG_E_ACCESSDENIED;
  std::u16string key;
  result = TakeName(name, key);
  if (FAILED(result)) return result;
  const auto where = element_->children.find(key);
  // A name held by the other kind counts as absent, so OpenStream on a storage's name gives
  // STG_E_FILENOTFOUND.
  if (where == element_->children.end() || where->second->kind != kind) return STG_E_FILENOTFOUND;
  if (where->second->openHandles > 0) return STG_E_ACCESSDENIED;
  found = where->second;
  return S_OK;
}

HRESULT StorageObject::CreateStream(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                    IStream** stream) {
  return Guarded([&] {
    HRESULT result = ClearOut(stream);
    if (FAILED(result)) return result;
    Access access;
    std::shared_ptr<Element> element;
    // On success the caller owns the one reference that Detach gives up, and the new stream shares
    // this handle as its parent.
    result = AddElement(name, mode, reserved1, reserved2, ElementKind::Stream, access, element);
    if (FAILED(result)) return result;
    *stream = MakeObject<StreamObject>(document_, std::move(element), ComPtr<StorageObject>::Share(this), mode,
                                       access)
                  .Detach();
    return S_OK;
  });
}

HRESULT StorageObject::OpenStream(const OLECHAR* name, void* reserved1, DWORD mode, DWORD reserved2,
                                  IStream** stream) {
  return Guarded([&] {
    HRESULT result = ClearOut(stream);
    if (FAILED(result)) return result;
    if (reserved1 || reserved2 != 0) return STG_E_INVALIDPARAMETER;
    Access access;
    std::shared_ptr<Element> element;
    result = FindToOpen(name, mode, ElementKind::Stream, access, element);
    if (FAILED(result)) return result;
    // The document must Map the element before a handle is made; if Map fails, no handle exists
    // and the element's count is unchanged.
    result = document_->Map(*element);
    if (FAILED(result)) return result;
    *stream = MakeObject<StreamObject>(document_, std::move(element), ComPtr<StorageObject>::Share(this), mode,
                                       access)
                  .Detach();
    return S_OK;
  });
}

HRESULT StorageObject::CreateStorage(const OLECHAR* name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                     IStorage** storage) {
  return Guarded([&] {
    HRESULT result = ClearOut(storage);
    if (FAILED(result)) return result;
    Access access;
    std::shared_ptr<Element> element;
    result = AddElement(name, mode, reserved1, reserved2, ElementKind::Storage, access, element);
    if (FAILED(result)) return result;
    *storage = MakeObject<StorageObject>(document_, std::move(element), ComPtr<StorageObject>::Share(this), mode,
                                         access)
                   .Detach();
    return S_OK;
  });
}

HRESULT StorageObject::OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude,
                                   DWORD reserved, IStorage** storage) {
  return Guarded([&] {
    HRESULT result = ClearOut(storage);
    if (FAILED(result)) return result;
    // Priority storages, exclusion lists and a non-zero reserved value are not supported; any of
    // them is rejected.
    if (priority || exclude || reserved != 0) return STG_E_INVALIDPARAMETER;
    Access access;
    std::shared_ptr<Element> element;
    result = FindToOpen(name, mode, ElementKind::Storage, access, element);
    if (FAILED(result)) return result;
    *storage = MakeObject<StorageObject>(document_, std::move(element), ComPtr<StorageObject>::Share(this), mode,
                                         access)
                   .Detach();
    return S_OK;
  });
}

HRESULT StorageObject::EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                    IEnumSTATSTG** enumerator) {
  return Guarded([&] {
    HRESULT result = ClearOut(enumerator);
    if (FAILED(result)) return result;
    if (reserved1 != 0 || reserved2 || reserved3 != 0) return STG_E_INVALIDPARAMETER;
    std::vector<ElementEnumerator::Item> items;
    items.reserve(element_->children.size());
    // The listing is a snapshot taken now, so later changes to the children do not show in the
    // enumerator. Storages report a size of 0, and the enumerator keeps this handle alive.
    for (const auto& [name, child] : element_->children) {
      const bool isStream = child->kind == ElementKind::Stream;
      items.push_back({name, isStream ? STGTY_STREAM : STGTY_STORAGE, isStream ? child->data.size : 0, child->clsid,
                       child->stateBits});
    }
    *enumerator =
        MakeObject<ElementEnumerator>(ComPtr<IStorage>::Share(this), std::move(items)).Detach();
    return S_OK;
  });
}

HRESULT StorageObject::DestroyElement(const OLECHAR* name) {
  return Guarded([&] {
    if (!CanChange()) return STG_E_ACCESSDENIED;
    std::u16string key;
    const HRESULT result = TakeName(name, key);
    if (FAILED(result)) return result;
    const auto where = element_->children.find(key);
    if (where == element_->children.end()) return STG_E_FILENOTFOUND;
    // An open child cannot be destroyed. Its data goes to Discard before the entry is erased from
    // the map.
    if (where->second->openHandles > 0) return STG_E_ACCESSDENIED;
    document_->Discard(*where->second);
    element_->children.erase(where);
    document_->MarkChanged();
    return S_OK;
  });
}

HRESULT StorageObject::RenameElement(const OLECHAR* oldName, const OLECHAR* newName) {
  return Guarded([&] {
    if (!CanChange()) return STG_E_ACCESSDENIED;
    std::u16string oldKey;
    std::u16string newKey;
    HRESULT result = TakeName(oldName, oldKey);
    // Both names are checked before any lookup, so an invalid new name fails even when the old
    // name is absent.
    if (SUCCEEDED(result)) result = TakeNewName(newName, newKey);
    if (FAILED(result)) return result;
    Element::Children& children = element_->children;
    const auto where = children.find(oldKey);
    if (where == children.end()) return STG_E_FILENOTFOUND;
    // A new spelling of the same name renames the element in place.
    if (const auto taken = children.find(newKey); taken != children.end() && taken != where) {
      return STG_E_FILEALREADYEXISTS;
    }
    // The open check comes after the existence checks, so a missing or clashing name reports that
    // error first.
    if (where->second->openHandles > 0) return STG_E_ACCESSDENIED;
    // Extracting and reinserting the node re-keys the same Element object. Its name field is kept
    // equal to the new key.
    auto node = children.extract(where);
    node.key() = newKey;
    node.mapped()->name = newKey;
    children.insert(std::move(node));
    document_->MarkChanged();
    return S_OK;
  });
}

HRESULT StorageObject::MoveElementTo(const OLECHAR* name, IStorage* destination, const OLECHAR* newName,
                                     DWORD flags) {
  return Guarded([&] {
    if (!destination) return STG_E_INVALIDPOINTER;
    if (flags != STGMOVE_MOVE && flags != STGMOVE_COPY) return STG_E_INVALIDFLAG;
    // Only destinations made by this layer are accepted; any other IStorage gives
    // STG_E_INVALIDPARAMETER.
    auto* const target = dynamic_cast<StorageObject*>(destination);
    if (!target) return STG_E_INVALIDPARAMETER;
    std::u16string key;
    std::u16string newKey;
    HRESULT result = TakeName(name, key);
    if (SUCCEEDED(result)) result = TakeNewName(newName, newKey);
    if (FAILED(result)) return result;
    const auto where = element_->children.find(key);
    if (where == element_->children.end()) return STG_E_FILENOTFOUND;
    const std::shared_ptr<Element> source = where->second;
    const bool move = flags == STGMOVE_MOVE;
    // The destination must always be changeable, but this storage must be changeable only for a
    // move, since a copy just reads the source.
    if (!target->CanChange() || (move && !CanChange()) || source->openHandles > 0) return STG_E_ACCESSDENIED;
    // A move or copy never replaces an existing element in the destination.
    if (target->element_->children.contains(newKey)) return STG_E_FILEALREADYEXISTS;
    return MoveOrCopy(*source, *target, newKey, move);
  });
}

HRESULT StorageObject::MoveOrCopy(Element& source, StorageObject& target, const std::u16string& newName, bool move) {
  Element& targetStorage = *target.element_;
  document_->MarkChanged();
  target.document_->MarkChanged();
  // Within one document a move just relinks the node, with no data copied. The loop below that
  // refuses moving into the element's own subtree runs for copies too.
  if (document_ == target.document_) {
    // Not into itself: the target may not lie inside what is moved.
    for (const Element* above = &targetStorage; above; above = above->parent) {
      if (above == &source) return STG_E_ACCESSDENIED;
    }
    if (move) {
      auto node = element_->children.extract(source.name);
      node.key() = newName;
      node.mapped()->name = newName;
      // The parent link must follow the node, or a later containment walk from inside it would
      // climb the old branch.
      node.mapped()->parent = &targetStorage;
      targetStorage.children.insert(std::move(node));
      return S_OK;
    }
  }
  // CopyElement makes a deep copy, both for copies and for moves between two documents. A
  // cross-document move then discards and erases the source. The reference is still valid for
  // that, because MoveElementTo's local shared_ptr keeps the Element alive until this function
  // returns.
  const HRESULT result = CopyElement(*document_, source, *target.document_, targetStorage, newName);
  if (FAILED(result) || !move) return result;
  document_->Discard(source);
  element_->children.erase(source.name);
  return S_OK;
}

HRESULT StorageObject::SetClass(REFCLSID clsid) {
  if (!CanChange()) return STG_E_ACCESSDENIED;
  element_->clsid = clsid;
  document_->MarkChanged();
  return S_OK;
}

HRESULT StorageObject::Commit(DWORD flags) {
  constexpr DWORD kKnownFlags = STGC_OVERWRITE | STGC_ONLYIFCURRENT | STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE;
  // Unknown bits fail, but the known ones change nothing: Document::Commit takes no flags.
  if ((flags & ~kKnownFlags) != 0) return STG_E_INVALIDFLAG;
  return document_->Commit();
}

HRESULT StorageObject::Stat(STATSTG* stat, DWORD statFlag) {
  return Guarded([&] {
    if (!stat) return STG_E_INVALIDPOINTER;
    if (statFlag != STATFLAG_DEFAULT && statFlag != STATFLAG_NONAME) return STG_E_INVALIDFLAG;
    *stat = STATSTG{};
    if (statFlag == STATFLAG_DEFAULT) {
      // The root storage is known by the path of its file.
      stat->pwcsName = TaskStringCopy(element_->kind == ElementKind::Root ? document_->Path() : element_->name);
      // The name comes from the task allocator, so the caller frees it with CoTaskMemFree. If that
      // allocation fails, nothing is returned to free.
      if (!stat->pwcsName) return STG_E_INSUFFICIENTMEMORY;
    }
    // The type is always STGTY_STORAGE, including for the root.
    stat->type = STGTY_STORAGE;
    stat->grfMode = mode_;
    stat->clsid = element_->clsid;
    stat->grfStateBits = element_->stateBits;
    return S_OK;
  });
}

}  // namespace xtplatform::ole
