#include "svgpathdata.h"

#include "svgscanner.h"

namespace Vantor::Detail {

namespace {

// The number of arguments of one repeat of a command, or -1 for no command letter.
int argumentCount(char upper) {
  switch (upper) {
    case 'M':
    case 'L':
    case 'T':
      return 2;
    case 'H':
    case 'V':
      return 1;
    case 'C':
      return 6;
    case 'S':
    case 'Q':
      return 4;
    case 'A':
      return 7;
    case 'Z':
      return 0;
    default:
      return -1;
  }
}

SvgPoint reflect(SvgPoint control, SvgPoint about) {
  return {2 * about.x - control.x, 2 * about.y - control.y};
}

// One repeat's arguments; arcs read their two flags as single digits.
bool readArguments(SvgScanner& in, char upper, int count, float* v) {
  for (int k = 0; k < count; ++k) {
    if (k > 0) in.skipSeparator();
    if (upper == 'A' && (k == 3 || k == 4)) {
      bool f;
      if (!in.flag(f)) return false;
      v[k] = f ? 1.0f : 0.0f;
    } else if (!in.number(v[k])) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool SvgPathData::parse(std::string_view d, SvgPath& out) {
  SvgScanner in(d);
  in.skipSpace();
  if (in.atEnd()) return true;
  char cmd = '\0';
  // The control point that S and T reflect, valid only right after a cubic or a quadratic.
  SvgPoint lastControl;
  char lastKind = '\0';  // 'C' after C or S, 'Q' after Q or T
  bool first    = true;
  while (true) {
    in.skipSpace();
    if (in.atEnd()) return true;
    const char c      = in.peek();
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter) {
      const char upper = char(c & ~0x20);
      if (argumentCount(upper) < 0) return false;
      if (first && upper != 'M') return false;
      cmd = c;
      in.consume(c);
      in.skipSpace();
    } else {
      // A repeat: only after a command that takes arguments; a comma may separate repeats.
      if (cmd == '\0' || (cmd & ~0x20) == 'Z') return false;
      in.skipSeparator();
    }
    first            = false;
    const char upper = char(cmd & ~0x20);
    const bool rel   = cmd != upper;
    const int count  = argumentCount(upper);
    float v[7]       = {};
    if (!readArguments(in, upper, count, v)) return false;
    const SvgPoint at = out.current();
    const auto point  = [&](float x, float y) { return rel ? SvgPoint{at.x + x, at.y + y} : SvgPoint{x, y}; };
    char kind         = '\0';
    switch (upper) {
      case 'M':
        out.moveTo(point(v[0], v[1]));
        // Further pairs after a move are lines of the same relativity.
        cmd = rel ? 'l' : 'L';
        break;
      case 'L':
        out.lineTo(point(v[0], v[1]));
        break;
      case 'H':
        out.lineTo({rel ? at.x + v[0] : v[0], at.y});
        break;
      case 'V':
        out.lineTo({at.x, rel ? at.y + v[0] : v[0]});
        break;
      case 'C':
        lastControl = point(v[2], v[3]);
        out.cubicTo(point(v[0], v[1]), lastControl, point(v[4], v[5]));
        kind = 'C';
        break;
      case 'S': {
        const SvgPoint c1 = lastKind == 'C' ? reflect(lastControl, at) : at;
        lastControl       = point(v[0], v[1]);
        out.cubicTo(c1, lastControl, point(v[2], v[3]));
        kind = 'C';
        break;
      }
      case 'Q':
        lastControl = point(v[0], v[1]);
        out.quadTo(lastControl, point(v[2], v[3]));
        kind = 'Q';
        break;
      case 'T':
        lastControl = lastKind == 'Q' ? reflect(lastControl, at) : at;
        out.quadTo(lastControl, point(v[0], v[1]));
        kind = 'Q';
        break;
      case 'A':
        out.arcTo(v[0], v[1], v[2], v[3] != 0, v[4] != 0, point(v[5], v[6]));
        break;
      case 'Z':
        out.close();
        break;
    }
    lastKind = kind;
  }
}

}  // namespace Vantor::Detail
