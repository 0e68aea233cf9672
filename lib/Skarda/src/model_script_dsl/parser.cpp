/*
 * Parses the text form of a model script, filling the caller's ModelScript as it goes.
 * parse_script handles the outer block, parse_aniEnum the statements inside it, and parse_ani a
 * single animation whose events parse_events collects. They all build on small helpers: the expect
 * functions throw on a mismatch, while the maybe functions give the token back and report that it
 * was absent. The tokenizer remembers one mark only, so just the last token read can be given
 * back, and every choice in the grammar has to be made on a single token.
 */
#include <skarda/compare.h>
#include <skarda/logger.h>
#include <skarda/model_script_dsl/parser.h>

#include <string>

namespace skarda {
namespace {
// Names for the error text built by expect. The five kinds listed are the ones passed to it;
// expecting a further kind needs a case here, or the message reads "expected ?".
const char* token_name(MdsToken kind) noexcept {
  switch (kind) {
    case MdsToken::KEYWORD:
      return "KEYWORD";
    case MdsToken::INTEGER:
      return "integer";
    case MdsToken::STRING:
      return "string";
    case MdsToken::LBRACE:
      return "lbrace";
    case MdsToken::COLON:
      return "colon";
    default:
      return "?";
  }
}
}  // namespace

ScriptSyntaxError::ScriptSyntaxError(std::string&& location, std::string&& message)
    : ParserError("ModelScript (source)", "MDS syntax error at " + location + ": " + message) {}

MdsParser::MdsParser(Read* stream) : _m_stream(stream) {}

ModelScript MdsParser::parse_script(ModelScript& script) {
  expect_keyword("Model");
  (void)expect_string();
  expect(MdsToken::LBRACE);

  // Both tests are needed: the stream may not report its end while blanks or comments remain, and
  // at_block_end then finds the end by reading on. A missing "}" at the end of the input is
  // therefore accepted.
  while (!eof() && !at_block_end()) {
    const std::string keyword = expect_keyword();
    if (iequals(keyword, "meshAndTree")) {
      script.skeleton = parse_meshAndTree();
    } else if (iequals(keyword, "registerMesh")) {
      script.meshes.push_back(parse_registerMesh());
    } else if (iequals(keyword, "aniEnum")) {
      parse_aniEnum(script);
    } else {
      // An unknown keyword ends the parse without an error, and everything read so far is kept. A
      // token that is no keyword at all throws in expect_keyword instead.
      Logger::log(LogLevel::WARNING, "ModelScript",
                  "detected invalid use of KEYWORD \"%s\" in \"Model\" block. Ignoring rest of script.",
                  keyword.c_str());
      break;
    }
  }
  return script;
}

MdsSkeleton MdsParser::parse_meshAndTree() {
  MdsSkeleton skeleton;
  skeleton.name         = expect_string();
  // The word is optional. If the next statement follows directly, its keyword is given back and
  // the flag is false.
  skeleton.disable_mesh = maybe_keyword("DONT_USE_MESH");
  return skeleton;
}

std::string MdsParser::parse_registerMesh() {
  return expect_string();
}

void MdsParser::parse_aniEnum(ModelScript& script) {
  expect(MdsToken::LBRACE);
  while (!eof() && !at_block_end()) {
    const std::string keyword = expect_keyword();
    if (iequals(keyword, "ani")) {
      script.animations.push_back(parse_ani());
    } else if (iequals(keyword, "aniBlend")) {
      script.blends.push_back(parse_aniBlend());
    } else if (iequals(keyword, "aniAlias")) {
      script.aliases.push_back(parse_aniAlias());
    } else if (iequals(keyword, "aniComb")) {
      script.combinations.push_back(parse_aniComb());
    } else if (iequals(keyword, "aniDisable")) {
      script.disabled_animations.push_back(parse_aniDisable());
    } else if (iequals(keyword, "modelTag")) {
      script.model_tags.push_back(parse_modelTag());
    } else {
      Logger::log(LogLevel::WARNING, "ModelScript",
                  "Syntax error (%s): invalid keyword in `aniEnum` block: %s",
                  _m_stream.format_location().c_str(), keyword.c_str());
      // Recovery works by line: the rest of this one is dropped and the next statement is looked
      // for on the line below, so one unknown statement does not end the block as it does in
      // parse_script.
      _m_stream.next_line();
    }
  }
}

MdsAnimation MdsParser::parse_ani() {
  MdsAnimation ani;
  ani.name      = expect_string();
  ani.layer     = static_cast<std::uint32_t>(expect_int());
  ani.next      = expect_string();
  ani.blend_in  = expect_number();
  ani.blend_out = expect_number();
  ani.flags     = expect_flags();
  ani.model     = expect_string();

  // The direction is required here and anything but the two letters throws, unlike in
  // parse_aniAlias, where it may be left out.
  const std::string direction = expect_keyword();
  if (iequals(direction, "F")) {
    ani.direction = AnimationDirection::FORWARD;
  } else if (iequals(direction, "R")) {
    ani.direction = AnimationDirection::BACKWARD;
  } else {
    syntax_error("expected \"F\" or \"R\"");
  }

  ani.first_frame            = expect_int();
  ani.last_frame             = expect_int();
  // The order is fixed, FPS before CVS. With "CVS:1 FPS:10" the first call sees CVS and settles
  // for 25, the second reads 1, and FPS is left over; parse_events gives it back and parse_aniEnum
  // drops the rest of the line with a warning.
  ani.fps                    = maybe_named("FPS").value_or(25.0f);
  ani.collision_volume_scale = maybe_named("CVS").value_or(1.0f);
  // The text form has no field for this; only the binary reader takes a speed from its input.
  ani.speed                  = 0;

  // The event list is read whether or not a block was opened; without one it ends at the next
  // statement keyword, or takes the enclosing block's "}" as its own end.
  (void)maybe(MdsToken::LBRACE);
  parse_events(ani);
  return ani;
}

// Only the two strings are required. The integer and the flags are accepted but dropped, and each
// blend time falls back to 0 when absent, so with a single number it is blend_in that gets it.
MdsAnimationBlend MdsParser::parse_aniBlend() {
  MdsAnimationBlend blend;
  blend.name = expect_string();
  (void)maybe_int();
  blend.next      = expect_string();
  blend.blend_in  = maybe_number().value_or(0.0f);
  blend.blend_out = maybe_number().value_or(0.0f);
  (void)maybe_flags();
  if (maybe(MdsToken::LBRACE)) ignore_block();
  return blend;
}

MdsAnimationAlias MdsParser::parse_aniAlias() {
  MdsAnimationAlias alias;
  alias.name      = expect_string();
  alias.layer     = static_cast<std::uint32_t>(expect_int());
  alias.next      = expect_string();
  alias.blend_in  = expect_number();
  alias.blend_out = expect_number();
  alias.flags     = expect_flags();
  alias.alias     = expect_string();

  // Without a keyword the direction keeps the value MdsAnimationAlias starts with.
  if (const auto direction = maybe_keyword()) {
    if (iequals(*direction, "F")) {
      alias.direction = AnimationDirection::FORWARD;
    } else if (iequals(*direction, "R")) {
      alias.direction = AnimationDirection::BACKWARD;
    } else {
      // The keyword belongs to the next statement, so it goes back for parse_aniEnum to read. This
      // works because no other token has been read since.
      _m_stream.backtrack();
    }
  }
  return alias;
}

MdsAnimationCombine MdsParser::parse_aniComb() {
  MdsAnimationCombine comb;
  comb.name       = expect_string();
  comb.layer      = static_cast<std::uint32_t>(expect_int());
  comb.next       = expect_string();
  comb.blend_in   = expect_number();
  comb.blend_out  = expect_number();
  comb.flags      = expect_flags();
  comb.model      = expect_string();
  comb.last_frame = expect_int();
  // Events inside a combination's block are skipped, since only parse_ani collects them.
  if (maybe(MdsToken::LBRACE)) ignore_block();
  return comb;
}

std::string MdsParser::parse_aniDisable() {
  return expect_string();
}

MdsModelTag MdsParser::parse_modelTag() {
  // The tag type is a quoted string here, not a keyword, hence expect_string.
  if (!iequals(expect_string(), "DEF_HIT_LIMB")) syntax_error("expected a \"DEF_HIT_LIMB\"");
  MdsModelTag tag;
  tag.bone = expect_string();
  return tag;
}

// Ends in one of three ways: at a "}", which at_block_end consumes, at the end of the input, or at
// a keyword that is not an event. Entries go into one list per event kind, so the order between
// different kinds is not kept.
void MdsParser::parse_events(MdsAnimation& ani) {
  while (!eof() && !at_block_end()) {
    const std::string keyword = expect_keyword();
    if (iequals(keyword, "*eventTag")) {
      ani.events.push_back(parse_eventTag());
    } else if (iequals(keyword, "*eventSFX")) {
      ani.sfx.push_back(parse_eventSFX());
    } else if (iequals(keyword, "*eventSFXGrnd")) {
      ani.sfx_ground.push_back(parse_eventSFXGrnd());
    } else if (iequals(keyword, "*eventPFX")) {
      ani.pfx.push_back(parse_eventPFX());
    } else if (iequals(keyword, "*eventPFXStop")) {
      ani.pfx_stop.push_back(parse_eventPFXStop());
    } else if (iequals(keyword, "*eventMMStartAni")) {
      ani.morph.push_back(parse_eventMMStartAni());
    } else if (iequals(keyword, "*eventCamTremor")) {
      ani.tremors.push_back(parse_eventCamTremor());
    } else {
      // Not an event: the enclosing block reads it next.
      _m_stream.backtrack();
      return;
    }
  }
}

MdsEventTag MdsParser::parse_eventTag() {
  const std::int32_t frame = maybe_int().value_or(0);
  std::string type         = expect_string();
  // Up to two string arguments may follow the type. If the first is missing, the second call looks
  // at the same token again and finds nothing either, so make_event_tag receives two empty
  // optionals.
  auto first               = maybe_string();
  auto second              = maybe_string();
  const bool attached      = maybe_keyword("ATTACH");
  return mds::make_event_tag(frame, std::move(type), std::move(first), std::move(second), attached);
}

MdsSoundEffect MdsParser::parse_eventSFX() {
  MdsSoundEffect sfx;
  sfx.frame = expect_int();
  sfx.name  = expect_string();
  // "R:500" arrives as the keyword R, a colon and the integer 500, giving a range of 500; without
  // it the range is 1000.
  sfx.range = maybe_named("R").value_or(1000.0f);
  // Stored scripts also carry the keyword misspelt.
  sfx.empty_slot = maybe_keyword("EMPTY_SLOT") || maybe_keyword("EMTPY_SLOT");
  return sfx;
}

MdsSoundEffectGround MdsParser::parse_eventSFXGrnd() {
  MdsSoundEffectGround sfx;
  sfx.frame      = expect_int();
  sfx.name       = expect_string();
  sfx.empty_slot = maybe_keyword("EMPTY_SLOT");
  return sfx;
}

MdsParticleEffect MdsParser::parse_eventPFX() {
  MdsParticleEffect pfx;
  pfx.frame    = expect_int();
  // Strings are quoted, so a number after the frame can only be the index: 5 2 "name" gives frame
  // 5 and index 2, while 5 "name" gives index 0.
  pfx.index    = maybe_int().value_or(0);
  pfx.name     = expect_string();
  pfx.position = expect_string();
  // Any string in this place also counts as attached, whatever it says. It is looked for only when
  // the ATTACH keyword is absent.
  pfx.attached = maybe_keyword("ATTACH") || maybe_string().has_value();
  return pfx;
}

MdsParticleEffectStop MdsParser::parse_eventPFXStop() {
  MdsParticleEffectStop stop;
  stop.frame = expect_int();
  stop.index = expect_int();
  return stop;
}

MdsMorphAnimation MdsParser::parse_eventMMStartAni() {
  MdsMorphAnimation morph;
  morph.frame     = expect_int();
  morph.animation = expect_string();
  // A missing node is not an error and leaves an empty string.
  morph.node      = maybe_string().value_or(std::string{});
  return morph;
}

MdsCameraTremor MdsParser::parse_eventCamTremor() {
  MdsCameraTremor tremor;
  tremor.frame  = expect_int();
  tremor.field1 = expect_int();
  tremor.field2 = expect_int();
  tremor.field3 = expect_int();
  tremor.field4 = expect_int();
  return tremor;
}

void MdsParser::ignore_block() {
  for (;;) {
    const MdsToken token = _m_stream.next();
    // The end of the input has to stop the loop as well, or an unclosed block would keep it
    // running forever.
    if (token == MdsToken::RBRACE || token == MdsToken::END_OF_FILE) return;
  }
}

bool MdsParser::eof() const {
  return _m_stream.eof();
}

// Not a pure test: a "}" is consumed, so calling this again after a true result would look at the
// token behind the block. Any other token is given back for the caller to read.
bool MdsParser::at_block_end() {
  const MdsToken token = _m_stream.next();
  if (token == MdsToken::RBRACE || token == MdsToken::END_OF_FILE) return true;
  _m_stream.backtrack();
  return false;
}

void MdsParser::expect(MdsToken kind) {
  if (_m_stream.next() != kind) {
    _m_stream.backtrack();
    syntax_error(std::string("expected ") + token_name(kind));
  }
}

bool MdsParser::maybe(MdsToken kind) {
  if (_m_stream.next() == kind) return true;
  _m_stream.backtrack();
  return false;
}

std::string MdsParser::expect_string() {
  expect(MdsToken::STRING);
  // Returned as a copy, which matters because the tokenizer clears its value on each call to
  // next().
  return _m_stream.token_value();
}

std::string MdsParser::expect_keyword() {
  expect(MdsToken::KEYWORD);
  return _m_stream.token_value();
}

// A keyword other than `word` is not given back before the throw, unlike a token of the wrong
// kind.
void MdsParser::expect_keyword(std::string_view word) {
  expect(MdsToken::KEYWORD);
  if (!iequals(_m_stream.token_value(), word))
    syntax_error("expected the KEYWORD \"" + std::string(word) + "\"");
}

std::optional<std::string> MdsParser::maybe_keyword() {
  if (_m_stream.next() == MdsToken::KEYWORD) return _m_stream.token_value();
  _m_stream.backtrack();
  return std::nullopt;
}

// A different keyword is given back just like any other token, so callers can try several words in
// turn, as parse_eventSFX does.
bool MdsParser::maybe_keyword(std::string_view word) {
  if (_m_stream.next() == MdsToken::KEYWORD && iequals(_m_stream.token_value(), word)) return true;
  _m_stream.backtrack();
  return false;
}

std::optional<std::string> MdsParser::maybe_string() {
  if (_m_stream.next() == MdsToken::STRING) return _m_stream.token_value();
  _m_stream.backtrack();
  return std::nullopt;
}

std::int32_t MdsParser::expect_int() {
  // A value with a decimal point is a FLOAT token, so "1.5" is a syntax error here and is not cut
  // down to 1.
  expect(MdsToken::INTEGER);
  return std::stoi(_m_stream.token_value());
}

std::optional<std::int32_t> MdsParser::maybe_int() {
  if (_m_stream.next() == MdsToken::INTEGER) return std::stoi(_m_stream.token_value());
  _m_stream.backtrack();
  return std::nullopt;
}

std::optional<float> MdsParser::maybe_number() {
  const MdsToken token = _m_stream.next();
  // Whole numbers are accepted too, so a blend time may be written as "0" or "0.5".
  if (token == MdsToken::INTEGER || token == MdsToken::FLOAT) return std::stof(_m_stream.token_value());
  _m_stream.backtrack();
  return std::nullopt;
}

float MdsParser::expect_number() {
  const auto value = maybe_number();
  if (!value) syntax_error("expected a number");
  return *value;
}

AnimationFlags MdsParser::expect_flags() {
  // The flags are worked out before the optional colon is looked for, and expect_keyword has
  // already copied their text.
  const AnimationFlags flags = mds::animation_flags_from_string(expect_keyword());
  (void)maybe(MdsToken::COLON);
  return flags;
}

std::optional<AnimationFlags> MdsParser::maybe_flags() {
  if (_m_stream.next() == MdsToken::KEYWORD) {
    const std::string& text = _m_stream.token_value();
    // Statement keywords (aniAlias, modelTag, ...) are never flags.
    if (text.find("ani") == std::string::npos && text.find("model") == std::string::npos) {
      // `text` refers to the tokenizer's own buffer, which the next token read overwrites. The
      // conversion must therefore stay ahead of the check for a colon.
      const AnimationFlags flags = mds::animation_flags_from_string(text);
      (void)maybe(MdsToken::COLON);
      return flags;
    }
  }
  // Reached for a token that is no keyword and for a keyword containing "ani" or "model". After a
  // blend without flags, "aniAlias" thus remains for parse_aniEnum.
  _m_stream.backtrack();
  return std::nullopt;
}

std::optional<float> MdsParser::maybe_named(std::string_view name) {
  if (_m_stream.next() == MdsToken::KEYWORD && iequals(_m_stream.token_value(), name)) {
    // Once the name has matched, the rest is mandatory: "FPS" without a colon or without a number
    // throws instead of falling back to the caller's default.
    expect(MdsToken::COLON);
    return expect_number();
  }
  _m_stream.backtrack();
  return std::nullopt;
}

void MdsParser::syntax_error(std::string&& message) const {
  throw ScriptSyntaxError(_m_stream.format_location(), std::move(message));
}
}  // namespace skarda
