// Writes the first corpus of the SVG target: small documents with shapes, paths, gradients, text
// and nesting, one cut short, and bytes that are no document.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string head = "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32' viewBox='0 0 32 32'>";
  const std::vector<std::string> seeds = {
      head + "<rect x='1' y='1' width='30' height='30' fill='#f00'/></svg>",
      head + "<path d='M2 2 L30 2 Q30 30 2 30 Z' stroke='blue' stroke-width='2' fill='none'/></svg>",
      head + "<defs><linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1'/></linearGradient>"
             "</defs><circle cx='16' cy='16' r='12' fill='url(#g)'/></svg>",
      head + "<g transform='rotate(30 16 16)'><ellipse cx='16' cy='16' rx='10' ry='4'/><text x='2' y='20'>Hi</text>"
             "</g><use href='#none'/></svg>",
      head + "<polygon points='1,1 31,1 16,31' style='fill:green;opacity:.5'/>",
      "<?xml version='1.0'?><!DOCTYPE svg><svg xmlns='http://www.w3.org/2000/svg'/>",
      "not a document at all",
  };
  int n = 0;
  for (const auto& s : seeds) {
    std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary);
    out.write(s.data(), std::streamsize(s.size()));
    if (!out) return 1;
  }
  return 0;
}
