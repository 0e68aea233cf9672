// Writes the first corpus of the SVG target: small documents with shapes, every path command,
// transforms, styles, gradients, text and nesting, XML's rarer markup, one cut short, and bytes
// that are no document.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// A fixed list of strings is written out unchanged, one numbered file for each, with no SVG
// library involved. Most entries are an opening tag shared by all of them plus a body of their
// own; the others bring their own root or none. The exit code is 2 when the folder is missing from
// the command line and 1 when a file can't be written.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // Leaves the svg element open, so each body has to bring the closing tag; the polygon seed omits
  // it and is the one cut short.
  const std::string head = "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32' viewBox='0 0 32 32'>";
  // The position in the list gives the file name, so new seeds belong at the end. The second path
  // packs its numbers tightly: 1.5.5 is 1.5 and .5, the arc's 0110 10 is the flags 0 and 1
  // followed by 10 and 10, and 1e-3-2e+1 is 0.001 and -20.
  const std::vector<std::string> seeds = {
      head + "<rect x='1' y='1' width='30' height='30' fill='#f00'/></svg>",
      head + "<path d='M2 2 L30 2 Q30 30 2 30 Z' stroke='blue' stroke-width='2' fill='none'/></svg>",
      head + "<defs><linearGradient id='g'><stop offset='0' stop-color='red'/><stop offset='1'/></linearGradient>"
             "</defs><circle cx='16' cy='16' r='12' fill='url(#g)'/></svg>",
      head + "<g transform='rotate(30 16 16)'><ellipse cx='16' cy='16' rx='10' ry='4'/><text x='2' y='20'>Hi</text>"
             "</g><use href='#none'/></svg>",
      head + "<polygon points='1,1 31,1 16,31' style='fill:green;opacity:.5'/>",
      "<?xml version='1.0'?><!DOCTYPE svg><svg xmlns='http://www.w3.org/2000/svg'/>",
      head + "<path d='M1 1h5v5H1zm2 2l1 1 2-2L1.5.5c1 2 3 4 5 6s1 1 2 2S3 3 4 4q1 1 2 0t2 0T9 9Q1 1 2 2"
             "a5 3 30 1 0 4 4A2 2 0 0110 10l1e-3-2e+1Z'/></svg>",
      head + "<g transform='translate(2,3) scale(2 1)rotate(45 8 8) skewX(10) skewY(-5) matrix(1 0 0 1 1 1)' "
             "style='fill:rgb(10%,20%,30%);stroke:#abc;stroke-width:1mm;fill-rule:evenodd'>"
             "<rect x='1' y='1' width='10' height='8' rx='2'/><line x1='0' y1='0' x2='9' y2='9' stroke='navy'/>"
             "<polyline points='1,1 5,5 9,1' fill='none' stroke='currentColor' color='teal'/></g></svg>",
      "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\n<!DOCTYPE svg [<!ENTITY e '>'>]>"
      "<svg:svg xmlns:svg='http://www.w3.org/2000/svg' viewBox='0 0 10 10' preserveAspectRatio='none'>"
      "<!-- c --><?pi x?><svg:title>&lt;&#x41;&#66;&amp;</svg:title><![CDATA[<rect/>]]>"
      "<svg:circle cx='50%' cy='5' r='4' fill='url(#r) red' opacity='.5'/></svg:svg>",
      head + "<radialGradient id='r' gradientUnits='userSpaceOnUse' cx='16' cy='16' r='8' fx='10'>"
             "<stop offset='10%' style='stop-color:#f008;stop-opacity:.5'/><stop offset='1' stop-color='blue'/>"
             "</radialGradient><linearGradient id='l' href='#r'/><g opacity='0.5'><g display='none'><rect/></g>"
             "<svg x='4' y='4'><ellipse cx='4' cy='4' rx='3' ry='2' fill='url(#l)'/></svg></g></svg>",
      "not a document at all",
  };
  int n = 0;
  for (const auto& s : seeds) {
    // Binary mode keeps the newline after the XML declaration a single byte on every platform.
    std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary);
    out.write(s.data(), std::streamsize(s.size()));
    if (!out) return 1;
  }
  return 0;
}
