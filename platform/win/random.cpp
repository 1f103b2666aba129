/*
 * Provides rand_s: it returns the injected random hook's value when one is set, and otherwise
 * fills an unsigned int from getrandom. The result is 0 or an errno value.
 */
#include <sys/random.h>

#include <cerrno>

#include "platform/hooks.h"
#include "platform/win_system.h"

int rand_s(unsigned int* randomValue) {
  if (!randomValue) return EINVAL;
  const auto& hooks = xtplatform::GetHooks();
  if (hooks.random) {
    *randomValue = hooks.random();
    return 0;
  }
  unsigned int value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked; the loop continues, retrying after EINTR.
  while (got < sizeof value) {
    const ssize_t n = getrandom(bytes + got, sizeof value - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    got += static_cast<std::size_t>(n);
  }
  *randomValue = value;
  return 0;
}
