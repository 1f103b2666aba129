#include "XTension/Durno.h"

#include <exception>

#include "XTension/CBAdapter.h"
#include "XTension/CBManager.h"
#include "XTension/Menus.h"
#include "XTension/Swing.h"

namespace {

using Swing::AbstractButton;
using Swing::ActionAdapter;
using Swing::ActionListener;

template <typename T>
Ref<RefObject> Make() {
  return Ref<RefObject>(MakeRef<T>());
}

template <typename T, int N>
Ref<ActionListener<T>> Listener() {
  return Ref<ActionListener<T>>(ActionAdapter<T, N>::Instance());
}

Ref<Durno>& TheDurno() {
  static Ref<Durno> object;
  return object;
}

}  // namespace

Durno::Durno()
    : actions_{
          Make<ActionAdapter<XTVoidRec*, 1>>(),   Make<ActionAdapter<XTVoidRec*, 4>>(),
          Make<AbstractButton<XTVoidRec*, 5>>(),  Make<AbstractButton<XTVoidRec*, 6>>(),
          Make<AbstractButton<XTVoidRec*, 7>>(),  Make<ActionAdapter<XTVoidRec*, 9>>(),
          Make<ActionAdapter<XTVoidRec*, 13>>(),  Make<ActionAdapter<XTVoidRec*, 14>>(),
          Make<AbstractButton<XTVoidRec*, 10>>(), Make<AbstractButton<XTVoidRec*, 8>>(),
          Make<ActionAdapter<XTVoidRec*, 11>>(),  Make<ActionAdapter<XTIdleRec*, 12>>(),
          Make<ActionAdapter<XTIdleRec*, 19>>(),  Make<AbstractButton<XTVoidRec*, 15>>(),
          Make<AbstractButton<XTVoidRec*, 16>>(), Make<ActionAdapter<XTVoidRec*, 17>>(),
          Make<ActionAdapter<XTIdleRec*, 18>>(),  Make<ActionAdapter<XTVoidRec*, 36>>(),
          Make<ActionAdapter<XTVoidRec*, 34>>(),
      } {
  CBManager::SetCallBack(xtapi::kIdleCode, MakeRef<CBAdapter>());
  InstallMenus();

  using V = XTVoidRec*;
  Swing::AddListener<V, 5>(Listener<V, 9>());
  Swing::AddListener<V, 6>(Listener<V, 13>());
  Swing::AddListener<V, 7>(Listener<V, 14>());
  Swing::AddListener<V, 10>(Listener<V, 11>());
  Swing::AddListener<V, 8>(Listener<V, 11>());
  Swing::AddListener<V, 15>(Listener<V, 17>());
  Swing::AddListener<V, 16>(Listener<V, 17>());
  Swing::AddListener<V, 15>(Listener<V, 1>());
  Swing::AddListener<V, 16>(Listener<V, 1>());
  Swing::AddListener<V, 5>(Listener<V, 1>());
  Swing::AddListener<V, 6>(Listener<V, 1>());
  Swing::AddListener<V, 7>(Listener<V, 1>());
  Swing::AddListener<V, 10>(Listener<V, 1>());
  Swing::AddListener<V, 8>(Listener<V, 1>());
}

Durno::~Durno() {
  for (auto it = actions_.rbegin(); it != actions_.rend(); ++it) it->Reset();
}

bool InitDurno() {
  try {
    TheDurno() = MakeRef<Durno>();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void DeinitDurno() { TheDurno().Reset(); }
