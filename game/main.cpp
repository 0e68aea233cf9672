#include <cstdio>

int main(int, char**) {
  std::fputs("Brisveldan: the game program cannot start a game yet.\n", stderr);
  return 0;
}
