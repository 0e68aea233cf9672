#pragma once
#include <skarda/script.h>
#include <skarda/vm_errors.h>
#include <skarda/vm_fast_chain.h>
#include <skarda/vm_fast_code.h>
#include <skarda/vm_frames.h>
#include <skarda/vm_native_types.h>
#include <skarda/vm_stack_guard.h>
#include <skarda/vm_types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stack>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace skarda {
class DaedalusVm;

using DaedalusVmExceptionHandler = std::function<DaedalusVmExceptionStrategy(
    DaedalusVm&, const DaedalusScriptError&, const DaedalusInstruction&)>;

/// The handler the game installs: logs the error, stands in an int 0 for the result of a failed
/// value-producing instruction and goes on with the next one.
DaedalusVmExceptionStrategy lenient_vm_exception_handler(DaedalusVm& vm, const DaedalusScriptError& error,
                                                         const DaedalusInstruction& instruction);

/// Runs the bytecode of one compiled script, which it takes over at construction.
///
/// The value stack is a fixed array inside the object (some hundred kilobytes): build machines
/// on the heap. One thread at a time; natives may re-enter the machine that called them.
class DaedalusVm : public DaedalusScript {
 public:
  static constexpr std::uint32_t stack_size = 2048;
  /// Deepest nesting of script calls. Each level runs its own interpreter loop on the native
  /// stack, so the bound keeps runaway recursion from overrunning it.
  static constexpr std::size_t max_call_depth = 1024;
  /// Temporary string slots are addressed through 16-bit element indexes.
  static constexpr std::uint32_t max_temporary_strings = 65536;

  DaedalusVm(DaedalusScript&& script, std::uint8_t flags = DaedalusVmExecutionFlag::NONE);
  DaedalusVm(const DaedalusVm&)            = delete;
  DaedalusVm& operator=(const DaedalusVm&) = delete;
  ~DaedalusVm() override                   = default;

  void push_int(std::int32_t value);
  void push_float(float value);
  void push_instance(std::shared_ptr<DaedalusInstance> value);
  void push_reference(DaedalusSymbol* value, std::uint8_t index = 0);
  void push_string(std::string_view value);

  [[nodiscard]] std::int32_t pop_int();
  [[nodiscard]] float pop_float();
  [[nodiscard]] std::shared_ptr<DaedalusInstance> pop_instance();
  /// The text stays valid until the next temporary string is taken, the element is written or
  /// the slot is pushed onto again (the popped frame, with the record it reads through, stays in
  /// its slot until then).
  [[nodiscard]] const std::string& pop_string();
  [[nodiscard]] std::tuple<DaedalusSymbol*, std::uint16_t, std::shared_ptr<DaedalusInstance>> pop_reference();
  [[nodiscard]] bool top_is_reference() const;

  [[nodiscard]] std::int32_t get_int(const std::shared_ptr<DaedalusInstance>& context,
                                     const decltype(DaedalusStackFrame::value)& value,
                                     std::uint16_t index) const;
  [[nodiscard]] float get_float(const std::shared_ptr<DaedalusInstance>& context,
                                const decltype(DaedalusStackFrame::value)& value, std::uint16_t index) const;
  void set_int(const std::shared_ptr<DaedalusInstance>& context, DaedalusSymbol* ref, std::uint16_t index,
               std::int32_t value);
  void set_float(const std::shared_ptr<DaedalusInstance>& context, DaedalusSymbol* ref, std::uint16_t index,
                 float value);
  void set_string(const std::shared_ptr<DaedalusInstance>& context, DaedalusSymbol* ref, std::uint16_t index,
                  std::string_view value);

  /// Runs the code at the symbol's address in a call frame of its own, without checking the
  /// symbol, its arguments or its result.
  void unsafe_call(const DaedalusSymbol* sym);
  void unsafe_jump(std::uint32_t address);
  [[nodiscard]] std::shared_ptr<DaedalusInstance> unsafe_get_gi() const;
  void unsafe_set_gi(std::shared_ptr<DaedalusInstance> instance);

  /// Attaches `instance` to the INSTANCE symbol `symbol` without running any code. The symbol's
  /// class must be bound to T; on failure neither the record nor the symbol changes.
  template <typename T>
  void allocate_instance(const std::shared_ptr<T>& instance, DaedalusSymbol* symbol);
  /// Attaches as `allocate_instance` does, then runs the initialiser with the record as current
  /// instance and as SELF. Both, and the stacks, are back as they were on every way out.
  template <typename T>
  void init_instance(const std::shared_ptr<T>& instance, DaedalusSymbol* symbol);
  /// A new record for an instance of a class registered as opaque, attached and initialised.
  std::shared_ptr<DaedalusInstance> init_opaque_instance(DaedalusSymbol* symbol);

  /// Calls the script function `sym` with checked arguments (int or bool). On an error leaving
  /// the call, the stacks and the current instance are back at their state from before it.
  template <typename R = IgnoreReturnValue, typename... P>
  R call_function(const DaedalusSymbol* sym, P... args);

  /// Binds the EXTERNAL symbol `name` (any letter case) to `callback` after checking the
  /// script's declaration against its signature. A name the script lacks is no error.
  template <typename R, typename... P>
  void register_external(std::string_view name, const std::function<R(P...)>& callback);
  template <typename F>
  void register_external(std::string_view name, const F& callback) {
    // The signature is that of the std::function the callable converts to; the callable itself
    // is kept, which spares every call one indirection.
    bind_external(name, callback, static_cast<decltype(std::function{callback})*>(nullptr));
  }

  /// Replaces the bytecode body of the script function `name` for BL calls by `callback`.
  template <typename R, typename... P>
  void override_function(std::string_view name, const std::function<R(P...)>& callback);
  /// The naked form: the callback works the value stack itself; only BL consults it.
  void override_function(std::string_view name,
                         const std::function<DaedalusNakedCall(DaedalusVm&)>& callback);
  template <typename F>
  void override_function(std::string_view name, const F& callback) {
    override_function(name, std::function{callback});
  }

  /// Installs the default external: it removes the arguments of an unbound external, leaves a
  /// neutral result of its declared type and then tells the callback which one was called.
  void register_default_external(const std::function<void(const DaedalusSymbol&)>& callback);
  void register_default_external(const std::function<void(std::string_view)>& callback);
  /// The callback itself runs for unbound externals and is left the stack as it is.
  void register_default_external_custom(const std::function<void(DaedalusVm&, DaedalusSymbol&)>& callback);
  /// Runs instead of PUSHV and PUSHVI of symbols flagged for it; an empty callable switches it off.
  void register_access_trap(const std::function<void(DaedalusSymbol&)>& callback);

  /// Replaces any earlier handler. An empty callable is refused with `DaedalusVmException`.
  void register_exception_handler(const DaedalusVmExceptionHandler& handler);
  /// Logs the call stack, the value stack and the global instances. Never throws for a value it
  /// cannot read: such a line shows "<invalid stack frame>".
  void print_stack_trace() const;

  [[nodiscard]] DaedalusSymbol* global_self() const noexcept { return _m_self_sym; }
  [[nodiscard]] DaedalusSymbol* global_other() const noexcept { return _m_other_sym; }
  [[nodiscard]] DaedalusSymbol* global_victim() const noexcept { return _m_victim_sym; }
  [[nodiscard]] DaedalusSymbol* global_hero() const noexcept { return _m_hero_sym; }
  [[nodiscard]] DaedalusSymbol* global_item() const noexcept { return _m_item_sym; }
  [[nodiscard]] std::uint32_t pc() const noexcept { return _m_pc; }

  /// The instruction the machine runs at `address`, from its decoded code: the same as
  /// `instruction_at` gives, without touching the code stream.
  [[nodiscard]] DaedalusInstruction decoded_at(std::uint32_t address) const noexcept {
    return address < decoded_size() ? _m_fast[address].packed().unpack() : DaedalusInstruction{};
  }

 protected:
  /// Carries out the instruction at the program counter: false when the running function has
  /// returned.
  bool exec();
  void jump(std::uint32_t address);
  void push_call(const DaedalusSymbol* sym);
  void pop_call();
  [[nodiscard]] std::uint32_t pop_call_at();
  /// `push_call` with every check and the saving of locals, for calls off its plain path.
  void push_call_checked(const DaedalusSymbol* sym);

  /// `register_external` for a callable C with the signature R(P...).
  template <typename C, typename R, typename... P>
  void bind_external(std::string_view name, const C& callback, std::function<R(P...)>* signature);

  /// Checks each argument against the parameter symbol at its position and pushes it at once.
  template <std::uint8_t i, typename P, typename... Px>
  void push_call_parameters(std::span<const DaedalusSymbol> params, P value, Px... more);
  /// Checks the declared parameters from position i against the native types P, Px...
  template <std::uint8_t i, typename P, typename... Px>
  void check_external_params(std::span<const DaedalusSymbol> defined);
  /// Pops the arguments of a native with the parameters P..., last first, in declaration order.
  template <typename... P>
  std::tuple<P...> pop_values_for_external();
  template <typename T>
  T pop_value_for_external();
  template <typename R>
  void push_value_from_external(R&& value);

  /// Heap bytes of the decoded code the machine runs from.
  [[nodiscard]] std::size_t decoded_bytes() const noexcept { return _m_fast.capacity() * sizeof(FastOp); }

  void push_local_variables(const DaedalusSymbol* sym);
  /// `find_locals_for_function`, found once per function while the table keeps its size.
  [[nodiscard]] std::span<DaedalusSymbol> locals_of(const DaedalusSymbol* sym);
  void pop_local_variables(const DaedalusSymbol* sym);
  std::uint32_t get_free_string();
  void mark_free_string(std::uint32_t index);
  /// `push_string` of a native's result, which the slot takes over instead of copying.
  void push_string_result(std::string&& value);

  std::array<DaedalusStackFrame, stack_size> _m_stack;
  std::uint16_t _m_stack_ptr = 0;
  std::vector<DaedalusCallStackFrame> _m_call_stack;
  std::unordered_map<DaedalusSymbol*, std::function<void(DaedalusVm&)>> _m_externals;
  std::unordered_map<std::uint32_t, std::function<void(DaedalusVm&)>> _m_function_overrides;
  std::optional<std::function<void(DaedalusVm&, DaedalusSymbol&)>> _m_default_external;
  std::function<void(DaedalusSymbol&)> _m_access_trap;
  std::optional<DaedalusVmExceptionHandler> _m_exception_handler;
  DaedalusSymbol* _m_self_sym          = nullptr;
  DaedalusSymbol* _m_other_sym         = nullptr;
  DaedalusSymbol* _m_victim_sym        = nullptr;
  DaedalusSymbol* _m_hero_sym          = nullptr;
  DaedalusSymbol* _m_item_sym          = nullptr;
  DaedalusSymbol* _m_temporary_strings = nullptr;
  std::stack<std::uint32_t, std::vector<std::uint32_t>> _m_temporary_strings_free;
  std::shared_ptr<DaedalusInstance> _m_instance;
  std::uint32_t _m_pc   = 0;
  std::uint8_t _m_flags = DaedalusVmExecutionFlag::NONE;

 private:
  /// `exec` until the running function returns, without paying the setup of a call per step.
  /// The plain script calls the function makes run in the same loop, on the same native frame;
  /// their errors are dispatched level by level as nested loops would dispatch them.
  void run_until_return();
  /// What the error dispatch needs of the instruction that raised: its address, and the call
  /// depth and stack height when it began.
  struct ErrorPoint {
    std::uint32_t address        = 0;
    std::size_t depth            = 0;
    std::uint16_t stack_at_start = 0;
  };
  /// The steps of `run_until_return` from the fast code, until the function running at call
  /// depth `base` returns or an instruction raises (`at` then tells which). Calls made above
  /// `base` are the loop's own.
  void run_steps(ErrorPoint& at, std::size_t base);
  /// The dispatch of `error`, raised at `at`, by the loop running the function at depth `base`:
  /// at a call of the loop's own, as that call's nested loop would have handled it, passing it
  /// on to the BL one level down when it is passed on. False when the loop's own function ends.
  /// Runs inside the catch block of `error`.
  bool dispatch_in_loop(const DaedalusScriptError& error, const ErrorPoint& at, std::size_t base);
  /// The part of `exec` that the error dispatch covers.
  bool run_instruction(DaedalusPackedInstruction instruction);
  /// The calls and the push of a variable, given the instruction's operand.
  void run_bl(std::uint32_t address);
  void run_be(std::uint32_t symbol);
  void run_pushv(std::uint32_t symbol);
  void run_compound(DaedalusOpcode op);

  /// Handles a script error raised by `instruction`: rethrows (from inside the caller's catch
  /// block) or gives what `exec` returns.
  bool dispatch_error(const DaedalusScriptError& error, const DaedalusInstruction& instruction,
                      std::size_t call_depth, std::uint16_t stack_at_start);
  /// Brings the machine back to the function that held a failed call, with one default result
  /// of the callee in place of its arguments.
  void repair_failed_call(const DaedalusInstruction& instruction, std::size_t call_depth,
                          std::uint16_t stack_at_start);
  /// Closes the newest call frame; with `keep_result` as `pop_call` does, otherwise with the
  /// frame's values dropped and no result.
  void close_frame(bool keep_result);
  void restore_local_variables(const DaedalusSymbol* sym, bool has_result);

  DaedalusStackFrame& push_frame();
  DaedalusStackFrame pop_frame();
  /// Fill a slot as `push_int` and `push_reference` do, without moving the stack pointer.
  void fill_int_frame(DaedalusStackFrame& f, std::int32_t value);
  void fill_reference_frame(DaedalusStackFrame& f, DaedalusSymbol* value, std::uint16_t index);
  /// The int `pop_int` would give for the frame when it takes no step besides reading it (a
  /// plain int, or a reference to an int in plain memory); null otherwise. Changes nothing.
  [[nodiscard]] const std::int32_t* plain_int_of(const DaedalusStackFrame& f) const noexcept;
  /// The int a MOVI through the reference frame `f` would write, under the same terms.
  [[nodiscard]] std::int32_t* plain_int_target(const DaedalusStackFrame& f) const noexcept;
  /// `pop_string` for everything but a reference to a string in plain memory.
  [[nodiscard]] const std::string& pop_string_checked();
  /// The bound external of `sym`, or null: `_m_externals` through a cache by symbol position.
  /// Entries of the map are only ever added or replaced in place, so a node once found stays.
  [[nodiscard]] std::function<void(DaedalusVm&)>* find_external(DaedalusSymbol* sym) {
    const std::uint32_t at = sym->index();
    if (at < _m_external_cache.size() && _m_external_cache[at].symbol == sym)
      return _m_external_cache[at].called;
    return find_external_uncached(sym);
  }
  [[nodiscard]] std::function<void(DaedalusVm&)>* find_external_uncached(DaedalusSymbol* sym);
  struct ExternalEntry {
    DaedalusSymbol* symbol                   = nullptr;
    std::function<void(DaedalusVm&)>* called = nullptr;
    /// The parameter count `push_call` takes, when every parameter lies inside the table (which
    /// only grows, so that stays true); otherwise `whole` is false and `push_call` decides. A copy
    /// of the symbol's count: read from the symbol, it lies on the call's way and costs the text
    /// case of the side-by-side benchmark 4 %.
    std::uint32_t params = 0;
    bool whole           = false;
  };
  /// `push_call` for the external of a cache entry, called from `pc` (the machine's own).
  void push_external_call(const ExternalEntry& entry, std::uint32_t pc);
  std::vector<ExternalEntry> _m_external_cache;
  /// The two arguments of a BE right after their pushes, as the pops of a bound external would
  /// read them, so that its adapter takes them without reading their frames again (the frames
  /// are still pushed as usual). `ready` is set just before the call and cleared by whichever
  /// adapter runs first, and by every call site, so no other external sees stale values. A
  /// missing value (no text, no int, no float) sends the adapter the stack's way.
  struct DirectArgs {
    bool ready                             = false;
    /// Filled by the loop's run of the two pushes, for the BE it goes on with.
    bool loaded                            = false;
    /// `value` is what `pop_int` would read, or the bits of what `pop_float` would read (both
    /// for an immediate, whose bits a float parameter takes as they are).
    std::array<bool, 2> has_int            = {};
    std::array<bool, 2> has_float          = {};
    std::array<std::int32_t, 2> value      = {};
    std::array<const std::string*, 2> text = {};
  };
  DirectArgs _m_direct_args;
  /// Whether the ready direct arguments suit the parameters P...; consumes them either way.
  template <typename... P>
  [[nodiscard]] bool take_direct_args() noexcept;
  template <typename T, std::size_t i>
  [[nodiscard]] T direct_arg() const noexcept;
  /// Whether `check_const` lets a write to the symbol pass.
  [[nodiscard]] bool writable(const DaedalusSymbol* sym) const noexcept;
  /// Lowers the stack to `count`, giving back the temporary string slots of dropped references.
  void drop_frames(std::uint32_t count);
  void release_frame(DaedalusStackFrame& frame);
  /// Frees the slot of a popped reference to a temporary string; the frame itself stays as is.
  void release_temporary_reference(const DaedalusStackFrame& frame);
  [[nodiscard]] bool member_without_context(const DaedalusSymbol* sym, const DaedalusInstance* context) const;
  /// Logs the skipped access of `member_without_context`; true.
  bool log_member_without_context(const DaedalusSymbol* sym) const;
  /// `pop_reference` for every frame that is not a well-formed reference, and the empty stack.
  [[nodiscard]] std::tuple<DaedalusSymbol*, std::uint16_t, std::shared_ptr<DaedalusInstance>>
  pop_reference_checked();
  /// The top frame when it is a well-formed reference, taken off the stack as `pop_reference`
  /// takes it (a temporary string slot is freed) but read where it lies, as `pop_int` reads one:
  /// its context stays in the slot until the next push overwrites it. Null, and nothing taken,
  /// otherwise.
  [[nodiscard]] const DaedalusStackFrame* take_reference();
  /// Throws `DaedalusVmException` with `message`; kept out of line, away from the hot paths.
  [[noreturn]] static void fail(const char* message);
  void check_const(const DaedalusSymbol* sym) const;

  /// What a call from the program restores when an error leaves it.
  struct EntryState {
    std::uint16_t stack_ptr;
    std::size_t call_depth;
    std::shared_ptr<DaedalusInstance> instance;
  };
  [[nodiscard]] EntryState entry_state() const { return {_m_stack_ptr, _m_call_stack.size(), _m_instance}; }
  /// Closes the frames opened since `state` and drops the values pushed since, freeing their
  /// temporary string slots. Never throws: it runs while an error unwinds.
  void restore_entry_state(EntryState& state) noexcept;
  /// The checks of `allocate_instance` for a record of type `type`; gives the class symbol.
  void check_instance_binding(const DaedalusSymbol* symbol, const std::type_info& type);
  /// The class that ends the parent chain starting at `first`, or null when the chain breaks or
  /// loops.
  [[nodiscard]] const DaedalusSymbol* find_parent_class(std::uint32_t first);
  void attach_instance(const std::shared_ptr<DaedalusInstance>& instance, DaedalusSymbol* symbol,
                       const std::type_info& type);
  void run_initialiser(const std::shared_ptr<DaedalusInstance>& instance, DaedalusSymbol* symbol);
  /// The first steps of `override_function`: the function symbol, refused when it is external.
  DaedalusSymbol* find_overridable(std::string_view name, bool naked);
  /// The return-type rule of externals and overrides; `has_result` and `type` describe the native.
  static void check_result(const DaedalusSymbol* sym, bool has_result, DaedalusDataType type,
                           const char* text);
  /// The parameter-count rule; `what` is "external" or "function override".
  static void check_count(const DaedalusSymbol* sym, std::size_t declared, std::size_t expected,
                          const char* what);
  /// Pops the arguments of the unbound external `sym` and pushes its neutral result.
  void balance_unbound_external(const DaedalusSymbol& sym);
  /// Runs the program's callback of a standard default external, whose result stands already.
  template <typename F>
  void run_default_callback(const F& callback) {
    try {
      callback();
    } catch (...) {
      // Set here, after any script code the callback ran, so nested externals cannot clear it.
      _m_default_result_pushed = true;
      throw;
    }
  }
  [[nodiscard]] std::shared_ptr<DaedalusInstance> pop_checked_instance(const std::type_info& expected);
  [[nodiscard]] DaedalusSymbol* resolve_function(std::int32_t index);

  /// Set by the standard default external once it has pushed the neutral result, so that the
  /// guard of BE does not add a second one when the callback fails.
  bool _m_default_result_pushed = false;
  void trace_frame(std::uint32_t slot) const;

  /// Which temporary string slots are handed out. Bytecode can name the temporary-strings
  /// symbol itself, and popping such a forged reference must not free a slot twice.
  /// (One byte a slot: the bit vector's masking costs every push and pop of a text.)
  std::vector<std::uint8_t> _m_temporary_strings_taken = std::vector<std::uint8_t>(1, 0);
  /// `get_free_string` when the pool has to grow.
  [[gnu::noinline]] void grow_free_strings();
  /// Element `slot` of the temporary strings, or null past them. Their storage moves only when
  /// the pool grows, which changes their count: the first element is found again then.
  [[nodiscard]] std::string* temporary_text(std::uint32_t slot) noexcept;
  [[gnu::cold]] [[gnu::noinline]] void find_temporary_texts() noexcept;
  std::string* _m_temporary_texts = nullptr;
  /// The count the lookup was made at, and how many elements it found as one run: that count, or
  /// none (so the hot path tests one bound, not the pointer as well).
  std::uint32_t _m_temporary_texts_found_of = 0;
  std::uint32_t _m_temporary_texts_count    = 0;
  /// The code never changes once loaded; measuring the stream costs four calls per instruction.
  std::uint32_t _m_code_size = 0;
  /// Every address of the code decoded once, at construction, so that the loop does not go
  /// through the stream at each step, with the handler the loop runs there, and a few entries
  /// past the end. Kept per byte rather than per instruction: a jump may land inside an
  /// instruction and must run what decoding from there gives.
  std::vector<FastOp> _m_fast;
  /// The expressions of the code that the loop computes in one step each.
  std::vector<FastChain> _m_chains;
  /// Addresses of `_m_fast` that hold an instruction of the code.
  [[nodiscard]] std::uint32_t decoded_size() const noexcept {
    return static_cast<std::uint32_t>(_m_fast.size() - fast_code_tail);
  }
  void trace_instance(const char* name, const std::shared_ptr<DaedalusInstance>& instance) const;

  /// `find_symbol_by_address` for BL, through a small cache: the hash map behind it costs more
  /// than an empty call. The addresses of the functions never change once the script is loaded,
  /// so an entry, a miss included, stays right; it keeps a table position, which survives the
  /// table growing.
  DaedalusSymbol* call_target(std::uint32_t address);
  struct CallTarget {
    bool filled           = false;
    std::uint32_t address = 0;
    std::uint32_t symbol  = 0;
  };
  std::array<CallTarget, 256> _m_call_targets{};

  /// Element 0 of each symbol that holds its own ints or texts (null for every other symbol),
  /// so the loop reads a plain variable without testing its type, count, storage and kind each
  /// time. A symbol's own storage is given at load and never replaced, so an entry stays right
  /// while the table stays where it is; the loop looks again whenever code outside it may have
  /// moved the table. The temporary strings grow, so their symbol has no entry.
  struct PlainVariable {
    std::int32_t* value    = nullptr;
    std::string* text      = nullptr;
    DaedalusSymbol* symbol = nullptr;
  };
  std::vector<PlainVariable> _m_plain_variables;
  /// A value-stack slot as the loop's plain handlers leave it, in short: the int it holds, or
  /// the element it references (through the current instance) with the int that element keeps
  /// in plain memory, if it is one. While a slot is held so its frame is stale; the loop writes
  /// the frames of all held slots before anything outside its plain handlers can look at the
  /// stack, so only the loop ever sees this form. Each slot keeps its form after it is popped,
  /// as a frame stays in its slot, until a push replaces it.
  struct ShortSlot {
    DaedalusSymbol* symbol = nullptr;
    std::int32_t* target   = nullptr;
    /// The owner of the instance a reference was pushed under: the machine's current instance,
    /// or the instance symbol a GMOVI of the loop named (see run_steps).
    const std::shared_ptr<DaedalusInstance>* owner = nullptr;
    std::int32_t value     = 0;
    std::uint16_t index    = 0;
    std::uint8_t kind      = 0;
  };
  std::array<ShortSlot, stack_size> _m_short_slots{};
  static constexpr std::uint32_t no_held_slot = 0xFFFFFFFFU;
  /// The stack height at which each call the loop made itself began, by the call depth it was
  /// made from: what the BL's error point would have said, for an error its call passes on.
  std::array<std::uint16_t, max_call_depth> _m_call_entries{};
  /// The locals of each function by its table position, and the table size they were found at.
  struct LocalsRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool found          = false;
  };
  std::vector<LocalsRange> _m_locals;
  std::size_t _m_locals_of = 0;
  /// Of each function by its table position, whether every local it saves is an int of its own
  /// (the loop then saves and restores them in short form), found once per shape of the table:
  /// a local's type, count and storage are fixed at load (as the plain-variable entries take
  /// them). Its `count` locals lie from `first` on in `_m_int_local_values`, each with the place
  /// of its elements.
  struct IntLocals {
    std::uint32_t first  = 0;
    std::uint32_t count  = 0;
    std::uint32_t frames = 0;
    std::uint8_t state   = 0;
    static constexpr std::uint8_t unknown = 0;
    static constexpr std::uint8_t ints    = 1;
    static constexpr std::uint8_t other   = 2;
  };
  struct IntLocal {
    std::int32_t* values = nullptr;
    std::uint32_t count  = 0;
  };
  std::vector<IntLocals> _m_int_locals;
  std::vector<IntLocal> _m_int_local_values;
  const DaedalusSymbol* _m_int_locals_of = nullptr;
  std::size_t _m_int_locals_size         = 0;
  /// The entry of `fn`, found now if it is not known yet; null for a function outside the table.
  [[gnu::noinline]] const IntLocals* find_int_locals(const DaedalusSymbol* fn);
  /// The entry of `fn` when it is known for the table as it is; null otherwise.
  [[gnu::always_inline]] [[nodiscard]] const IntLocals* known_int_locals(const DaedalusSymbol* fn) const noexcept {
    const std::uint32_t at = fn->index();
    if (_m_int_locals_of != _m_symbols.data() || _m_int_locals_size != _m_symbols.size() ||
        at >= _m_int_locals.size() || _m_symbols.data() + at != fn)
      return nullptr;
    const IntLocals& e = _m_int_locals[at];
    return e.state != IntLocals::unknown ? &e : nullptr;
  }
  /// Writes the frames of the held slots in [from, to).
  [[gnu::noinline]] void write_held_slots(std::uint32_t from, std::uint32_t to);
  const DaedalusSymbol* _m_plain_variables_of = nullptr;
  [[gnu::cold]] [[gnu::noinline]] void find_plain_variables();
  /// A table that grew where it stands keeps every entry right; symbols past the entries take
  /// the full lookup.
  [[nodiscard]] bool plain_variables_current() const noexcept {
    return _m_plain_variables_of == _m_symbols.data();
  }
};
}  // namespace skarda

#include <skarda/vm_stack_inline.h>
// (the stack operations every instruction uses, inline)
#include <skarda/vm_adapters.h>
#include <skarda/vm_call.h>
#include <skarda/vm_externals.h>
#include <skarda/vm_instances.h>
