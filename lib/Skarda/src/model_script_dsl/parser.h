#pragma once
#include <skarda/errors.h>
#include <skarda/model_script.h>
#include <skarda/model_script_dsl/tokenizer.h>

#include <optional>
#include <string>

namespace skarda {
/// A text model script that does not follow the grammar; `location` is the tokenizer's
/// "line L column C".
class ScriptSyntaxError : public ParserError {
 public:
  ScriptSyntaxError(std::string&& location, std::string&& message);
};

/// Recursive-descent reader of the text form. Required elements that are missing throw
/// `ScriptSyntaxError`; integers and numbers out of range, or a lone "-", throw the standard
/// `std::invalid_argument` / `std::out_of_range` ("stoi", "stof"), which are not
/// `ScriptSyntaxError`s. The script being filled keeps everything read before an error.
///
/// Nesting is fixed by the grammar, never by the input: no step recurses.
class MdsParser {
 public:
  /// `stream` is not owned and must outlive the parser.
  explicit MdsParser(Read* stream);

  /// Fills `script` in place and returns a copy of it.
  ModelScript parse_script(ModelScript& script);

  MdsSkeleton parse_meshAndTree();
  std::string parse_registerMesh();
  void parse_aniEnum(ModelScript& script);
  MdsAnimation parse_ani();
  MdsAnimationBlend parse_aniBlend();
  MdsAnimationAlias parse_aniAlias();
  MdsAnimationCombine parse_aniComb();
  std::string parse_aniDisable();
  MdsModelTag parse_modelTag();
  void parse_events(MdsAnimation& ani);
  MdsEventTag parse_eventTag();
  MdsSoundEffect parse_eventSFX();
  MdsSoundEffectGround parse_eventSFXGrnd();
  MdsParticleEffect parse_eventPFX();
  MdsParticleEffectStop parse_eventPFXStop();
  MdsMorphAnimation parse_eventMMStartAni();
  MdsCameraTremor parse_eventCamTremor();

  /// Reads tokens up to and including the next "}" (inner braces are not counted) or to the end.
  void ignore_block();
  [[nodiscard]] bool eof() const;

 private:
  /// True when the next token closes the block ("}", consumed) or is the end of the input.
  bool at_block_end();

  void expect(MdsToken kind);
  bool maybe(MdsToken kind);
  std::string expect_string();
  std::string expect_keyword();
  void expect_keyword(std::string_view word);
  std::optional<std::string> maybe_keyword();
  bool maybe_keyword(std::string_view word);
  std::optional<std::string> maybe_string();
  std::int32_t expect_int();
  std::optional<std::int32_t> maybe_int();
  std::optional<float> maybe_number();
  float expect_number();
  AnimationFlags expect_flags();
  std::optional<AnimationFlags> maybe_flags();
  std::optional<float> maybe_named(std::string_view name);

  [[noreturn]] void syntax_error(std::string&& message) const;

  MdsTokenizer _m_stream;
};
}  // namespace skarda
