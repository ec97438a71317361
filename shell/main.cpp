// Entry of the catalogue program on the small PC.
#include <cstdio>

int main() {
  std::puts("catshell: the catalogue program is being built");
  return 0;
}
