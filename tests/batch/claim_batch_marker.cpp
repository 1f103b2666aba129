// Asks for the batch-run marker once, as a plug-in instance would, and prints
// 1 when this process claimed it, else 0.
#include <cstdio>

#include "BatchModeMark.h"

int main() {
  std::printf("%d\n", IsBatchModeMarked() ? 1 : 0);
  return 0;
}
