// Internal to the container library: a list of objects that link themselves,
// for registries whose members come and go often (the streams open on a
// code file): joining and leaving cost no allocation, and the members stay
// in the order they joined.
#pragma once

namespace kvl {

template <typename T>
class IntrusiveList;

// A member's links; a member is in at most one list at a time.
template <typename T>
class ListHook {
 public:
  ListHook() = default;
  ListHook(const ListHook&) = delete;
  ListHook& operator=(const ListHook&) = delete;

  bool Linked() const { return m_linked; }

 private:
  friend class IntrusiveList<T>;
  T* m_prev = nullptr;
  T* m_next = nullptr;
  bool m_linked = false;
};

template <typename T>
class IntrusiveList {
 public:
  IntrusiveList() = default;
  IntrusiveList(const IntrusiveList&) = delete;
  IntrusiveList& operator=(const IntrusiveList&) = delete;

  bool Empty() const { return m_first == nullptr; }
  T* First() const { return m_first; }
  T* Last() const { return m_last; }
  static T* Next(const T& item) { return Hook(item).m_next; }
  static T* Previous(const T& item) { return Hook(item).m_prev; }

  void PushBack(T& item) noexcept {
    ListHook<T>& hook = Hook(item);
    if (hook.m_linked) return;
    hook.m_prev = m_last;
    hook.m_next = nullptr;
    hook.m_linked = true;
    (m_last != nullptr ? Hook(*m_last).m_next : m_first) = &item;
    m_last = &item;
  }

  // Nothing when the item is not in a list.
  void Remove(T& item) noexcept {
    ListHook<T>& hook = Hook(item);
    if (!hook.m_linked) return;
    (hook.m_prev != nullptr ? Hook(*hook.m_prev).m_next : m_first) = hook.m_next;
    (hook.m_next != nullptr ? Hook(*hook.m_next).m_prev : m_last) = hook.m_prev;
    hook.m_prev = hook.m_next = nullptr;
    hook.m_linked = false;
  }

 private:
  static ListHook<T>& Hook(T& item) { return static_cast<ListHook<T>&>(item); }
  static const ListHook<T>& Hook(const T& item) { return static_cast<const ListHook<T>&>(item); }

  T* m_first = nullptr;
  T* m_last = nullptr;
};

}  // namespace kvl
