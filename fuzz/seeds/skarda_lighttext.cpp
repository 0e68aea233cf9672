// Seed corpus: range and colour animation texts, well-formed and broken.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // The long entry is a number of 204 digits, about 1e203. Like 1e40 it is too large for a float,
  // which ends near 3.4e38, but fits a double.
  const std::string texts[] = {
      "1 0.5 x 2",
      "0.25 0.5 0.75 1 0.75 0.5",
      "(10 20 30) 40",
      "(255 128 0) (0 128 255) (300 256 511)",
      "[1 2 3]",
      "((((",
      "(a b c)",
      "(1 2 3",
      "1" + std::string(200, '0') + "300",
      "1e40 -2 +3 .5",
  };
  int n = 0;
  for (const auto& t : texts) {
    std::ofstream f(std::string(argv[1]) + "/text" + std::to_string(n++), std::ios::binary);
    f << t;
  }
  return 0;
}
