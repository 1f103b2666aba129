// The action framework. An action has a number, a display text and an
// enabled flag, and is a listener whose ActionPerformed gets the host record
// that caused it. A button keeps an ordered list of listeners and performs
// each in turn. Every action class has exactly one live instance
// (ClassObject); all objects are reference-counted.
#pragma once

#include <cstdint>
#include <vector>

#include "XTension/BreakPoint.h"
#include "XTension/DurnoException.h"
#include "XTension/HostApi.h"
#include "XTension/RefObject.h"

namespace Swing {

class Action : public virtual RefObject {
 public:
  explicit Action(std::int32_t number) : number_(number) {}

  // The display text; menu items take it as it stands, leading blank included.
  virtual MsgString Name() const;
  void SetEnabled(bool enabled) {
    if (enabled_ != enabled) enabled_ = enabled;
  }
  bool IsEnabled() const { return enabled_; }
  std::int32_t Number() const { return number_; }

 private:
  std::int32_t number_;
  bool enabled_ = true;
};

template <typename T>
class ActionListener : public virtual RefObject {
 public:
  virtual void ActionPerformed(T record) = 0;
};

template <typename T, int N>
class AbstractAction : public Action, public ActionListener<T> {
 public:
  AbstractAction() : Action(N) {}
};

// The concrete commands: one ActionPerformed body per instance, defined
// where the command lives.
template <typename T, int N>
class ActionAdapter : public AbstractAction<T, N>, public ClassObject<ActionAdapter<T, N>> {
 public:
  void ActionPerformed(T record) override;
};

template <typename T, int N>
class AbstractButton : public AbstractAction<T, N>, public ClassObject<AbstractButton<T, N>> {
 public:
  using Listener = ActionListener<T>;

  virtual void addActionListener(Ref<Listener> listener) {
    if (Find(listener.Get()) == listeners_.end()) {
      listeners_.push_back(listener);
    } else {
      BreakPoint_DN("duplicated listener");
    }
  }

  virtual void removeActionListener(Ref<Listener> listener) {
    const auto found = Find(listener.Get());
    if (found != listeners_.end()) {
      listeners_.erase(found);
    } else {
      BreakPoint_DN("duplicated listener metastasis");
    }
  }

  void ActionPerformed(T record) override { FireListeners(record); }

  // Performs every listener in order; an exception leaves the walk and goes
  // to whoever fired the button.
  void FireListeners(T record) {
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
      const Ref<Listener> listener = listeners_[i];
      listener->ActionPerformed(record);
    }
  }

  std::size_t ListenerCount() const { return listeners_.size(); }

 private:
  // Two entries are the same object when they lead to the same RefObject part.
  typename std::vector<Ref<Listener>>::iterator Find(Listener* listener) {
    const RefObject* const wanted = listener;
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
      const RefObject* const entry = it->Get();
      if (entry == wanted) return it;
    }
    return listeners_.end();
  }

  std::vector<Ref<Listener>> listeners_;
};

// Fires a button from outside: nothing happens when it does not exist.
template <typename T, int N>
void FireButton(T record) {
  if (const Ref<AbstractButton<T, N>> button = AbstractButton<T, N>::Instance()) button->ActionPerformed(record);
}

// Adds a listener to a button, when the button exists.
template <typename T, int N>
void AddListener(const Ref<ActionListener<T>>& listener) {
  if (const Ref<AbstractButton<T, N>> button = AbstractButton<T, N>::Instance()) button->addActionListener(listener);
}

}  // namespace Swing

// The command bodies, by action number.
template <> void Swing::ActionAdapter<XTVoidRec*, 1>::ActionPerformed(XTVoidRec* record);
template <> void Swing::ActionAdapter<XTVoidRec*, 4>::ActionPerformed(XTVoidRec* record);
template <> void Swing::ActionAdapter<XTVoidRec*, 9>::ActionPerformed(XTVoidRec* record);
template <> void Swing::ActionAdapter<XTVoidRec*, 11>::ActionPerformed(XTVoidRec* record);
template <> void Swing::ActionAdapter<XTVoidRec*, 13>::ActionPerformed(XTVoidRec* record);
template <> void Swing::ActionAdapter<XTVoidRec*, 14>::ActionPerformed(XTVoidRec* record);
template <> void Swing::ActionAdapter<XTVoidRec*, 17>::ActionPerformed(XTVoidRec* record);
template <> void Swing::ActionAdapter<XTVoidRec*, 34>::ActionPerformed(XTVoidRec* record);
template <> void Swing::ActionAdapter<XTVoidRec*, 36>::ActionPerformed(XTVoidRec* record);
template <> void Swing::ActionAdapter<XTIdleRec*, 12>::ActionPerformed(XTIdleRec* record);
template <> void Swing::ActionAdapter<XTIdleRec*, 18>::ActionPerformed(XTIdleRec* record);
template <> void Swing::ActionAdapter<XTIdleRec*, 19>::ActionPerformed(XTIdleRec* record);

// The About action (4) and the menu buttons 6, 7, 8, 10, 15 and 16, each a
// counted reference to its one instance; null before the plug-in object
// makes them and after it is gone. Button 5 is reached through its own
// Instance().
template <int N>
auto GetMenuButton() {
  static_assert(N == 4 || N == 6 || N == 7 || N == 8 || N == 10 || N == 15 || N == 16, "not a menu button");
  if constexpr (N == 4) {
    return Swing::ActionAdapter<XTVoidRec*, 4>::Instance();
  } else {
    return Swing::AbstractButton<XTVoidRec*, N>::Instance();
  }
}

// The beep (action 1), performed by command bodies on failure paths.
void fireBeepAction(XTVoidRec* record);
Ref<Swing::ActionAdapter<XTVoidRec*, 1>> getBeepAction();
